#include "Messages.h"

#include "Commands.h"
#include "PostReport.h"

namespace quillot2::cli {

namespace {

// What each operation was doing, for an error no rule below knows.
struct TOperation {
  TErrorOperation Operation;
  const char* Failed;
};
constexpr TOperation kOperations[] = {
    {eoAuthorize_v1, "the API 1.1 sign-in could not start"},
    {eoGetAccessToken_v1, "the API 1.1 sign-in could not be completed"},
    {eoGetAccessToken_v2, "the API 2.0 sign-in could not be completed"},
    {eoRefreshTokens_v2, "the API 2.0 tokens could not be refreshed"},
    {eoPostTweet, "the tweet was not posted"},
    {eoUploadImage, "the image was not uploaded"},
    {eoUploadImage_v2, "the {media} was not uploaded"},
    {eoGetAccount, "the account could not be told"},
    {eoRevokeToken_v2, "the token was not revoked"},
    {eoDeleteTweet, "the tweet was not deleted"},
};

// A refusal the user can act on: an operation's answers from First to Last.
struct TRefusal {
  TErrorOperation Operation;
  long First, Last;
  int Exit;
  const char* What;
  const char* Next;
};
constexpr TRefusal kRefusals[] = {
    {eoGetAccount, 401, 403, kExitFailed, "the service did not accept the stored sign-in",
     "it may have expired or been withdrawn: the next post refreshes the API 2.0 tokens, or sign "
     "in again with tquillot2 login"},
    {eoAuthorize_v1, 401, 403, kExitFailed,
     "the service did not accept the consumer key and secret",
     "check them in the developer portal and enter them again with tquillot2 set consumer-key "
     "and tquillot2 set consumer-secret"},
    {eoGetAccessToken_v1, 400, 499, kExitFailed, "the PIN was not accepted",
     "start again with tquillot2 login v1"},
    {eoGetAccessToken_v2, 400, 499, kExitFailed, "the service did not give tokens for this sign-in",
     "check the client ID and secret (tquillot2 status), then start again with tquillot2 login v2"},
    {eoRefreshTokens_v2, 400, 499, kExitFailed,
     "the service refused to refresh the API 2.0 sign-in", "sign in again: tquillot2 login v2"},
    {eoPostTweet, 401, 401, kExitSignIn, "the service no longer accepts the API 2.0 sign-in",
     "sign in again with tquillot2 login v2"},
    {eoPostTweet, 403, 403, kExitFailed, "the service refused the tweet",
     "check that the application may write (its permissions in the developer portal; then "
     "tquillot2 login v2 again) and that the text does not repeat a recent tweet"},
    {eoPostTweet, 400, 499, kExitFailed, "the service refused the tweet",
     "check the text: at most 280 characters, not a repeat of a recent tweet"},
    {eoUploadImage_v2, 401, 403, kExitSignIn, "the API 2.0 sign-in may not upload media",
     "sign in again with tquillot2 login v2 (its default scopes include media.write)"},
    {eoUploadImage, 401, 403, kExitSignIn, "the service did not accept the API 1.1 sign-in",
     "sign in again with tquillot2 login v1"},
    {eoUploadImage_v2, 400, 499, kExitFailed, "the service refused the {media}",
     "check its type and size (tquillot2 help post)"},
    {eoUploadImage, 400, 499, kExitFailed, "the service refused the image",
     "check its type and size (tquillot2 help post)"},
    {eoDeleteTweet, 401, 401, kExitSignIn, "the service no longer accepts the sign-in",
     "sign in again with tquillot2 login v2"},
    {eoDeleteTweet, 403, 403, kExitFailed, "the service refused to delete the tweet",
     "only the signed-in account's own tweets can be deleted"},
    {eoDeleteTweet, 404, 404, kExitFailed, "the service knows no such tweet",
     "check the id or address: the tweet may be deleted already"},
};

// Text with "{media}" named as Media ("image", "GIF", "video").
std::string NamingMedia(std::string Text, const std::string& Media) {
  const std::size_t At = Text.find("{media}");
  return At == std::string::npos ? Text : Text.replace(At, 7, Media);
}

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

TClientError ReadClientError(const TErrorCode& Code, const std::string& LastError) {
  TClientError E;
  E.Operation = Code.Operation;
  E.Status = Code.Kind == ekHttpStatus ? Code.HttpStatus : 0;
  E.Detail = session::ErrorForUser(LastError);
  // "HTTP/1.1 401 Unauthorized" reads "401 Unauthorized".
  const std::size_t Blank = E.Detail.find(' ');
  if (E.Status != 0 && E.Detail.rfind("HTTP/", 0) == 0 && Blank != std::string::npos)
    E.Detail = E.Detail.substr(Blank + 1);
  return E;
}

TUserFailure ExplainClientError(const TErrorCode& Code, const std::string& LastError,
                                const std::string& Otherwise, const std::string& Folder,
                                const TPostContext& Post) {
  if (Code.Operation == eoNone || LastError.empty())
    return {Otherwise, kExitFailed};
  const TClientError E = ReadClientError(Code, LastError);
  const std::string Details = "; details in " + Folder + "/HttpError.log";
  // A post that failed before its tweet request went out says so.
  const bool NothingPosted =
      Post.InPost &&
      (Code.Operation != eoPostTweet ||
       (!Code.RequestSent && (Code.Kind == ekTransport || Code.Kind == ekCancelled)));
  auto Compose = [&](const std::string& What, const std::string& Reason, const std::string& Next,
                     int Exit) {
    return TUserFailure{NamingMedia(What, Post.Media) + " (" + Reason + ")" +
                            (NothingPosted ? "; nothing posted: " : ": ") + Next + Details,
                        Exit};
  };

  // The answer did not come, but the tweet request had reached the service: posting again might
  // post it twice.
  if (Code.Operation == eoPostTweet && Code.RequestSent)
    return Compose("the tweet request went out, but no answer came", E.Detail,
                   "it may have been posted: look at the account before posting again",
                   kExitFailed);
  // Nothing was sent: the component names the sign-in that is missing.
  if (Code.Kind == ekSignInNeeded)
    return TUserFailure{
        E.Detail + ": sign in with tquillot2 login v2 (or tquillot2 login v1)" + Details,
        kExitSignIn};
  if (Code.Kind == ekTransport) {
    // A version refused is no matter of clocks or roots.
    if (Mentions(E.Detail, "share no tls version"))
      return Compose("the service could not be reached", E.Detail,
                     "this program speaks TLS 1.2 and 1.3: check --api-host (and --proxy)",
                     kExitFailed);
    if (TlsReason(E.Detail))
      return Compose("the service's identity could not be verified", E.Detail,
                     "check the system's clock, and with another host its roots (--ca-file)",
                     kExitFailed);
    if (Mentions(E.Detail, "(proxy ") || Mentions(E.Detail, "the proxy address "))
      return Compose("the proxy could not be used", E.Detail,
                     "check --proxy (or HTTPS_PROXY, and NO_PROXY for hosts that bypass it)",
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
  // Pay-per-use: whichever request it answered, the text or the file is not at fault.
  if (E.Status == 402)
    return Compose(session::kCreditsUsedUp, Http, session::kAddCredits, kExitFailed);
  for (const TRefusal& R : kRefusals)
    if (E.Operation == R.Operation && E.Status >= R.First && E.Status <= R.Last)
      return Compose(R.What, Http, R.Next, R.Exit);

  std::string What = "the request failed";
  for (const TOperation& O : kOperations)
    if (E.Operation == O.Operation)
      What = O.Failed;
  return Compose(What, E.Status ? Http : E.Detail, "see the details and try again", kExitFailed);
}

}  // namespace quillot2::cli
