// The names of the error enumerators, and what a person reads of a failure: the client's error
// text names its internal operation ("TQuillot2.GetAccessToken_v1: HTTP/1.1 401 Unauthorized");
// that text stays in the error log, and this is the one place that turns it into a message and a
// next step, for every host alike.
#include <cctype>
#include <iterator>
#include <string>
#include <utility>

#include "TQuillot2ClassUnit.h"

namespace quillot2 {

namespace {

constexpr const char* kOperationNames[] = {
    "eoNone",
    "eoAuthorize_v1",
    "eoGetAccessToken_v1",
    "eoGetAccessToken_v2",
    "eoRefreshTokens_v2",
    "eoUploadImage",
    "eoUploadImage_v2",
    "eoPostTweet",
    "eoGetAccount",
    "eoRevokeToken_v2",
    "eoDeleteTweet",
};
static_assert(std::size(kOperationNames) == eoDeleteTweet + 1);

constexpr const char* kKindNames[] = {
    "ekNone",      "ekTransport",    "ekHttpStatus", "ekRefusedAnswer", "ekLocalFile",
    "ekCancelled", "ekSignInNeeded", "ekOther",      "ekBadRequest",
};
static_assert(std::size(kKindNames) == ekBadRequest + 1);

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
    {eoUploadImage_v2, "the media were not uploaded"},
    {eoGetAccount, "the account could not be told"},
    {eoRevokeToken_v2, "the token was not revoked"},
    {eoDeleteTweet, "the tweet was not deleted"},
};

// A refusal the user can act on: an operation's answers from First to Last.
struct TRefusal {
  TErrorOperation Operation;
  int First, Last;
  const char* What;
  TNextStep Next;
  bool SignInNeeded;
};
constexpr TRefusal kRefusals[] = {
    {eoGetAccount, 401, 403, "the service did not accept the stored sign-in", nsSignInExpired,
     false},
    {eoAuthorize_v1, 401, 403, "the service did not accept the consumer key and secret",
     nsCheckConsumerKeys, false},
    {eoGetAccessToken_v1, 400, 499, "the PIN was not accepted", nsStartAgain_v1, false},
    {eoGetAccessToken_v2, 400, 499, "the service did not give tokens for this sign-in",
     nsCheckClientKeys, false},
    {eoRefreshTokens_v2, 400, 499, "the service refused to refresh the API 2.0 sign-in",
     nsSignInAgain_v2, false},
    {eoPostTweet, 401, 401, "the service no longer accepts the API 2.0 sign-in", nsSignInAgain_v2,
     true},
    {eoPostTweet, 403, 403, "the service refused the tweet", nsCheckPermissions, false},
    {eoPostTweet, 400, 499, "the service refused the tweet", nsCheckTweet, false},
    {eoUploadImage_v2, 401, 403, "the API 2.0 sign-in may not upload images", nsSignInMediaWrite,
     true},
    {eoUploadImage, 401, 403, "the service did not accept the API 1.1 sign-in", nsSignInAgain_v1,
     true},
    {eoUploadImage_v2, 400, 499, "the service refused the image", nsCheckMedia, false},
    {eoUploadImage, 400, 499, "the service refused the image", nsCheckMedia, false},
    {eoDeleteTweet, 401, 401, "the service no longer accepts the sign-in", nsSignInAgain_v2, true},
    {eoDeleteTweet, 403, 403,
     "the service refused to delete the tweet (only the account's own "
     "tweets can be deleted)",
     nsTryAgain, false},
    {eoDeleteTweet, 404, 404, "the service knows no such tweet (it may be deleted already)",
     nsTryAgain, false},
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

// Of "TQuillot2.<operation>: <detail>" the detail; "HTTP/1.1 401 Unauthorized" reads "401
// Unauthorized" when Status is the answer's.
std::string DetailOf(const std::string& LastError, int Status) {
  std::string Detail = LastError;
  const std::size_t Colon = LastError.find(": ");
  if (LastError.rfind("TQuillot2.", 0) == 0 && Colon != std::string::npos)
    Detail = LastError.substr(Colon + 2);
  const std::size_t Blank = Detail.find(' ');
  if (Status != 0 && Detail.rfind("HTTP/", 0) == 0 && Blank != std::string::npos)
    Detail = Detail.substr(Blank + 1);
  return Detail;
}

TFailure Said(std::string Message, TNextStep Next, bool SignInNeeded = false) {
  TFailure F;
  F.Message = std::move(Message);
  F.Next = Next;
  F.SignInNeeded = SignInNeeded;
  return F;
}

}  // namespace

const char* ToString(TErrorOperation Operation) {
  return Operation < std::size(kOperationNames) ? kOperationNames[Operation] : "?";
}

const char* ToString(TErrorKind Kind) {
  return Kind < std::size(kKindNames) ? kKindNames[Kind] : "?";
}

TFailure DescribeFailure(const TErrorCode& Code, const std::string& LastError) {
  if (Code.Kind == ekNone && LastError.empty())
    return TFailure();
  const int Status = Code.Kind == ekHttpStatus ? Code.HttpStatus : 0;
  const std::string Detail = DetailOf(LastError, Status);
  auto Compose = [](const std::string& What, const std::string& Reason) {
    return Reason.empty() ? What : What + " (" + Reason + ")";
  };

  // The answer did not come, but the tweet request had reached the service: posting again might
  // post it twice.
  if (Code.Operation == eoPostTweet && Code.RequestSent)
    return Said(Compose("the tweet request went out, but no answer came", Detail),
                nsLookBeforeRepost);
  switch (Code.Kind) {
    case ekSignInNeeded:
      // Nothing was sent: the component's text names the sign-in that is missing (or the scope
      // the API 2.0 sign-in lacks).
      return Said(Detail,
                  Code.Operation == eoUploadImage_v2 && Mentions(Detail, "media.write")
                      ? nsSignInMediaWrite
                      : nsSignIn,
                  true);
    case ekBadRequest:
      // Nothing was sent: the text gives the rule the request broke.
      return Said(Detail, nsCheckRequest);
    case ekLocalFile:
      if (Code.Operation == eoUploadImage || Code.Operation == eoUploadImage_v2)
        return Said(Detail, nsCheckMedia);
      break;
    case ekTransport:
      // A version refused is no matter of clocks or roots.
      if (Mentions(Detail, "share no tls version"))
        return Said(Compose("the service could not be reached (it speaks no TLS version this "
                            "program speaks: 1.2 or 1.3)",
                            Detail),
                    nsCheckNetwork);
      if (TlsReason(Detail))
        return Said(Compose("the service's identity could not be verified", Detail), nsCheckTrust);
      if (Mentions(Detail, "(proxy ") || Mentions(Detail, "the proxy address "))
        return Said(Compose("the proxy could not be used", Detail), nsCheckProxy);
      if (NetworkReason(Detail))
        return Said(Compose("the service could not be reached", Detail), nsCheckNetwork);
      break;
    default:
      break;
  }
  const std::string Http = "HTTP " + Detail;
  if (Status == 429) {
    // "429 Too Many Requests; rate limited until 14:05:09"
    const std::size_t Until = Detail.find("; rate limited until ");
    TFailure F = Said(Compose("the service's rate limit was reached",
                              "HTTP " + Detail.substr(0, Detail.find("; rate limited"))),
                      nsTryLater);
    if (Until != std::string::npos)
      F.Until = Detail.substr(Until + 21);
    return F;
  }
  if (Status >= 500)
    return Said(Compose("the service failed", Http), nsTryLater);
  // Pay-per-use: whichever request it answered, neither the text nor the file is at fault.
  if (Status == 402)
    return Said(Compose("the developer account's API credits are used up", Http) +
                    ": add credits in the developer portal",
                nsTryAgain);
  for (const TRefusal& R : kRefusals)
    if (Code.Operation == R.Operation && Status >= R.First && Status <= R.Last)
      return Said(Compose(R.What, Http), R.Next, R.SignInNeeded);

  std::string What = "the request failed";
  for (const TOperation& O : kOperations)
    if (Code.Operation == O.Operation)
      What = O.Failed;
  return Said(Compose(What, Status ? Http : Detail), nsTryAgain);
}

std::string FailureMessage(const TErrorCode& Code, const std::string& LastError) {
  return DescribeFailure(Code, LastError).Message;
}

}  // namespace quillot2
