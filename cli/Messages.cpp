#include "Messages.h"

#include "Commands.h"
#include "FileLog.h"
#include "PostReport.h"

namespace quillot2::cli {

namespace {

// The next step the component names, in the command line's words.
const char* StepText(TNextStep Step) {
  switch (Step) {
    case nsTryAgain:
      return "see the details and try again";
    case nsTryLater:
      return "try again later";
    case nsCheckNetwork:
      return "check the network connection (and --api-host), then try again";
    case nsCheckTrust:
      return "check the system's clock, and with another host its roots (--ca-file)";
    case nsCheckProxy:
      return "check --proxy (or HTTPS_PROXY, and NO_PROXY for hosts that bypass it)";
    case nsLookBeforeRepost:
      return "it may have been posted: look at the account before posting again";
    case nsSignIn:
      return "sign in with tquillot2 login v2 (or tquillot2 login v1)";
    case nsSignInAgain_v1:
      return "sign in again with tquillot2 login v1";
    case nsSignInAgain_v2:
      return "sign in again with tquillot2 login v2";
    case nsSignInMediaWrite:
      return "sign in again with tquillot2 login v2 (its default scopes include media.write), or "
             "with tquillot2 login v1";
    case nsCheckConsumerKeys:
      return "check them in the developer portal and enter them again with tquillot2 set "
             "consumer-key and tquillot2 set consumer-secret";
    case nsCheckClientKeys:
      return "check the client ID and secret (tquillot2 status), then start again with tquillot2 "
             "login v2";
    case nsSignInExpired:
      return "it may have expired or been withdrawn: the next post refreshes the API 2.0 tokens, "
             "or sign in again with tquillot2 login";
    case nsStartAgain_v1:
      return "start again with tquillot2 login v1";
    case nsCheckTweet:
      return "check the text: at most 280 characters, not a repeat of a recent tweet";
    case nsCheckPermissions:
      return "check that the application may write (its permissions in the developer portal; "
             "then tquillot2 login v2 again) and that the text does not repeat a recent tweet";
    case nsCheckMedia:
      return "check its type and size (tquillot2 help post)";
    case nsCheckRequest:
      return "check the post (tquillot2 help post)";
  }
  return "see the details and try again";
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
                                const std::string& Otherwise, const std::string& Folder) {
  if (Code.Operation == eoNone || LastError.empty())
    return {Otherwise, kExitFailed};
  const TFailure F = DescribeFailure(Code, LastError);
  const std::string Next = F.Next == nsTryLater && !F.Until.empty() ? "try again after " + F.Until
                                                                    : std::string(StepText(F.Next));
  return {F.Message + ": " + Next + "; details in " + Folder + "/" + kErrorLogFile,
          F.SignInNeeded ? kExitSignIn : kExitFailed};
}

}  // namespace quillot2::cli
