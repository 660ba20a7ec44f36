/*
 * Turns the state of a post into short texts for the user, each function working from its
 * arguments alone. A stopped post is told by the surest fact known about it, progress by size or
 * percentage. Nothing is kept between calls.
 */
#include "PostReport.h"

#include <cstdint>
#include <cstdio>

#include "TQuillot2ClassUnit.h"

namespace quillot2::session {

std::string StoppedPostText(const std::string& Stopped, const std::string& Id,
                            bool TweetRequestSent) {
  // A known id settles the outcome, so it is tested before TweetRequestSent, which leaves it open.
  if (!Id.empty())
    return Stopped + ", but the tweet was posted already: " + Id;
  if (TweetRequestSent)
    return Stopped +
           " after the tweet request went out; it may have been posted: look at the account "
           "before posting again";
  return Stopped + "; nothing posted";
}

std::string PostProgressText(const TPostProgress& P) {
  char Figures[96];
  if (P.Stage == psUploading && P.OctetsPerSecond > 0) {
    // The time left at the rate so far, in seconds up to a minute and a half, then in minutes.
    const std::uint64_t Left = P.TotalOctets > P.SentOctets ? P.TotalOctets - P.SentOctets : 0;
    // Rounded up: 1000 octets left at 300 a second give 1299 / 300 = 4 s. The branch's test keeps
    // a zero rate out of this division.
    const std::uint64_t Seconds = (Left + P.OctetsPerSecond - 1) / P.OctetsPerSecond;
    char When[32];
    // 99 shows as "99 s left"; 100 becomes (100 + 59) / 60, "2 min left".
    if (Seconds < 100)
      std::snprintf(When, sizeof When, "%llu s left", static_cast<unsigned long long>(Seconds));
    else
      std::snprintf(When, sizeof When, "%llu min left",
                    static_cast<unsigned long long>((Seconds + 59) / 60));
    std::snprintf(Figures, sizeof Figures, "%.1f/%.1f MiB, %.1f MiB/s, %s",
                  P.SentOctets / 1048576.0, P.TotalOctets / 1048576.0,
                  P.OctetsPerSecond / 1048576.0, When);
  } else if (P.Stage == psUploading)
    std::snprintf(Figures, sizeof Figures, "%.1f/%.1f MiB", P.SentOctets / 1048576.0,
                  P.TotalOctets / 1048576.0);
  else
    std::snprintf(Figures, sizeof Figures, "%d%%", P.ProcessingPercent);
  return (P.Stage == psUploading ? "uploading " + P.FileName + " " : std::string("processing ")) +
         Figures;
}

std::string ErrorForUser(const std::string& LastError) {
  // The first colon and space end the prefix, so a detail with a colon of its own stays whole.
  const std::size_t Colon = LastError.find(": ");
  if (LastError.rfind("TQuillot2.", 0) != 0 || Colon == std::string::npos)
    return LastError;
  return LastError.substr(Colon + 2);
}

}  // namespace quillot2::session
