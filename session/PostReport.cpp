#include "PostReport.h"

#include <cstdio>

#include "JsonText.h"
#include "TQuillot2ClassUnit.h"

namespace quillot2::session {

std::string StoppedPostText(const std::string& Stopped, const std::string& Id,
                            bool TweetRequestSent) {
  if (!Id.empty())
    return Stopped + ", but the tweet was posted already: " + Id;
  if (TweetRequestSent)
    return Stopped +
           " after the tweet request went out; it may have been posted: look at the account "
           "before posting again";
  return Stopped + "; nothing posted";
}

std::string PostProgressText(const TPostProgress& P) {
  char Figures[64];
  if (P.Stage == psUploading)
    std::snprintf(Figures, sizeof Figures, "%.1f/%.1f MiB", P.SentOctets / 1048576.0,
                  P.TotalOctets / 1048576.0);
  else
    std::snprintf(Figures, sizeof Figures, "%d%%", P.ProcessingPercent);
  return (P.Stage == psUploading ? "uploading " + P.FileName + " " : std::string("processing ")) +
         Figures;
}

std::string ErrorForUser(const std::string& LastError) {
  const std::size_t Colon = LastError.find(": ");
  if (LastError.rfind("TQuillot2.", 0) != 0 || Colon == std::string::npos)
    return LastError;
  return LastError.substr(Colon + 2);
}

}  // namespace quillot2::session
