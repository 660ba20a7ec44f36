#include "Messages.h"

#include <cctype>

#include "Commands.h"

namespace quillot2::cli {

namespace {

constexpr char kPrefix[] = "TQuillot2.";

// What each operation was doing, for an error no rule below knows.
struct TOperation {
  const char* Name;
  const char* Failed;
};
constexpr TOperation kOperations[] = {
    {"Authorize_v1", "the API 1.1 sign-in could not start"},
    {"GetAccessToken_v1", "the API 1.1 sign-in could not be completed"},
    {"DoGetAccessToken_v2", "the API 2.0 sign-in could not be completed"},
    {"DoRefreshTokens_v2", "the API 2.0 tokens could not be refreshed"},
    {"DoPostTweet_v2", "the tweet was not posted"},
    {"UploadImage", "the image was not uploaded"},
    {"UploadImage_v2", "the image was not uploaded"},
};

// A refusal the user can act on: an operation's answers from First to Last.
struct TRefusal {
  const char* Operation;
  long First, Last;
  int Exit;
  const char* What;
  const char* Next;
};
constexpr TRefusal kRefusals[] = {
    {"Authorize_v1", 401, 403, kExitFailed,
     "the service did not accept the consumer key and secret",
     "check them in the developer portal and enter them again with tquillot2 set consumer-key "
     "and tquillot2 set consumer-secret"},
    {"GetAccessToken_v1", 400, 499, kExitFailed, "the PIN was not accepted",
     "start again with tquillot2 login v1"},
    {"DoGetAccessToken_v2", 400, 499, kExitFailed,
     "the service did not give tokens for this sign-in",
     "check the client ID and secret (tquillot2 status), then start again with tquillot2 login v2"},
    {"DoRefreshTokens_v2", 400, 499, kExitSignIn,
     "the API 2.0 sign-in has expired or was withdrawn", "sign in again with tquillot2 login v2"},
    {"DoPostTweet_v2", 401, 401, kExitSignIn, "the service no longer accepts the API 2.0 sign-in",
     "sign in again with tquillot2 login v2"},
    {"DoPostTweet_v2", 403, 403, kExitFailed, "the service refused the tweet",
     "check that the application may write (its permissions in the developer portal; then "
     "tquillot2 login v2 again) and that the text does not repeat a recent tweet"},
    {"DoPostTweet_v2", 400, 499, kExitFailed, "the service refused the tweet",
     "check the text: at most 280 characters, not a repeat of a recent tweet"},
    {"UploadImage_v2", 401, 403, kExitSignIn, "the API 2.0 sign-in may not upload images",
     "sign in again with tquillot2 login v2 (its default scopes include media.write)"},
    {"UploadImage", 401, 403, kExitSignIn, "the service did not accept the API 1.1 sign-in",
     "sign in again with tquillot2 login v1"},
    {"UploadImage_v2", 400, 499, kExitFailed, "the service refused the image",
     "check its type and size (tquillot2 help post)"},
    {"UploadImage", 400, 499, kExitFailed, "the service refused the image",
     "check its type and size (tquillot2 help post)"},
};

bool Mentions(const std::string& Text, const char* Part) {
  std::string Lower;
  for (unsigned char C : Text)
    Lower += static_cast<char>(std::tolower(C));
  return Lower.find(Part) != std::string::npos;
}

// The reasons libcurl gives when no answer came from the network.
bool NetworkReason(const std::string& Detail) {
  for (const char* Part : {"resolve", "connect", "timed out", "timeout", "connection", "recv",
                           "send failure", "empty reply", "network", "host"})
    if (Mentions(Detail, Part))
      return true;
  return false;
}

bool TlsReason(const std::string& Detail) {
  for (const char* Part : {"ssl", "tls", "certificate", "peer"})
    if (Mentions(Detail, Part))
      return true;
  return false;
}

}  // namespace

TClientError ReadClientError(const std::string& LastError) {
  TClientError E;
  std::string Rest = LastError;
  const std::size_t Colon = LastError.find(": ");
  if (LastError.rfind(kPrefix, 0) == 0 && Colon != std::string::npos) {
    E.Operation = LastError.substr(sizeof kPrefix - 1, Colon - (sizeof kPrefix - 1));
    Rest = LastError.substr(Colon + 2);
  }
  E.Detail = Rest;
  // "HTTP/1.1 401 Unauthorized": an answer came.
  const std::size_t Blank = Rest.find(' ');
  if (Rest.rfind("HTTP/", 0) == 0 && Blank != std::string::npos && Blank + 3 < Rest.size() &&
      std::isdigit(static_cast<unsigned char>(Rest[Blank + 1])) &&
      std::isdigit(static_cast<unsigned char>(Rest[Blank + 2])) &&
      std::isdigit(static_cast<unsigned char>(Rest[Blank + 3]))) {
    E.Status = std::stol(Rest.substr(Blank + 1, 3));
    E.Detail = Rest.substr(Blank + 1);
  }
  return E;
}

TUserFailure ExplainClientError(const std::string& LastError, const std::string& Otherwise,
                                const std::string& Folder) {
  if (LastError.empty())
    return {Otherwise, kExitFailed};
  const TClientError E = ReadClientError(LastError);
  const std::string Details = "; details in " + Folder + "/HttpError.log";
  auto Compose = [&](const std::string& What, const std::string& Reason, const std::string& Next,
                     int Exit) {
    return TUserFailure{What + " (" + Reason + "): " + Next + Details, Exit};
  };

  if (E.Status == 0) {
    if (TlsReason(E.Detail))
      return Compose("the service's identity could not be verified", E.Detail,
                     "check the system's clock, and with another host its roots (--ca-file)",
                     kExitFailed);
    if (NetworkReason(E.Detail))
      return Compose("the service could not be reached", E.Detail,
                     "check the network connection (and --api-host), then try again", kExitFailed);
  }
  const std::string Http = "HTTP " + E.Detail;
  if (E.Status == 429) {
    // "429 Too Many Requests; rate limited until 14:05:09"
    const std::size_t Until = E.Detail.find("; rate limited until ");
    const std::string When =
        Until == std::string::npos ? std::string() : E.Detail.substr(Until + 21);
    return Compose("the service's rate limit was reached",
                   "HTTP " + E.Detail.substr(0, E.Detail.find("; rate limited")),
                   When.empty() ? "try again later" : "try again after " + When, kExitFailed);
  }
  if (E.Status >= 500)
    return Compose("the service failed", Http, "try again later", kExitFailed);
  for (const TRefusal& R : kRefusals)
    if (E.Operation == R.Operation && E.Status >= R.First && E.Status <= R.Last)
      return Compose(R.What, Http, R.Next, R.Exit);

  std::string What = "the request failed";
  for (const TOperation& O : kOperations)
    if (E.Operation == O.Name)
      What = O.Failed;
  return Compose(What, E.Status ? Http : E.Detail, "see the details and try again", kExitFailed);
}

}  // namespace quillot2::cli
