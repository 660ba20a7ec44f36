// What a person reads after a request failed, from the client's error text: the message in the
// user's words with the next step and the error log's place, the exit status, and never the
// client's internal operation names.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandParts.h"
#include "Commands.h"
#include "Messages.h"

namespace quillot2::cli {
namespace {

// One row of the table below: the code and text the client leaves after a failure, and what
// ExplainClientError must make of them. The members are filled by position, so their order must
// match the rows.
struct MessageCase {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it has
  // to be unique and made of letters, digits or underscores, as GoogleTest requires.
  const char* Name;
  // Operation, kind of failure and HTTP status, the status being 0 where no HTTP answer came.
  // TweetSentButUnanswered alone gives a fourth value, true, and its message then warns that the
  // tweet may have been posted. NoAnswerForAnotherReason leaves it out and is told plainly that
  // the tweet was not posted.
  TErrorCode Code;
  // The client's raw text, as a rule an internal operation name, a colon and the detail. The
  // AnotherFailure row has no such prefix, and its text must then appear whole in the message.
  const char* LastError;
  // The detail stands in brackets without the protocol version: "HTTP/1.1 401 Unauthorized" is
  // shown as "HTTP 401 Unauthorized". A rate limit's end moves out of the brackets into the
  // advice: "; rate limited until 14:05:09" becomes "try again after 14:05:09", and without a time
  // it becomes "try again later".
  const char* Says;  // the whole message before "; details in ..."
  // kExitSignIn marks the failures that a new sign-in cures: no sign-in at all, a post answered
  // with 401, and an upload answered with 403. A 401 during the sign-in itself, as in WrongPin, is
  // kExitFailed.
  int Exit;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MessageCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const MessageCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// Holds no state and serves to hand the rows to TEST_P. The plain TEST of the same name further
// down does not derive from it, and the two do not clash because the instantiated suite is called
// Errors/ExplainClientErrorTest.
class ExplainClientErrorTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ExplainClientErrorTest, SaysWhatHappenedAndTheNextStep) {
  const MessageCase& C = GetParam();
  // The third argument is the command's own wording for the case without an error. Every row has
  // an error, so "not used" must not turn up in a message, which the comparison of the whole text
  // makes sure of.
  const TUserFailure F =
      ExplainClientError(C.Code, C.LastError, "not used", "/home/u/.config/tquillot2");
  // The folder is passed without a slash at its end, and the message joins it to the log's name
  // with one. The comparison is exact, so a change of wording in the messages needs the same
  // change in the table.
  EXPECT_EQ(F.Message,
            std::string(C.Says) + "; details in /home/u/.config/tquillot2/HttpError.log");
  EXPECT_EQ(F.Exit, C.Exit);
  // These searches also guard the table: an internal name copied into Says by mistake would pass
  // the comparison above but fail here. The search is case-sensitive and wants the dot or the
  // underscore, so the commands a user is told to type, such as "tquillot2 login v1", do not
  // match.
  EXPECT_EQ(F.Message.find("TQuillot2."), std::string::npos);
  EXPECT_EQ(F.Message.find("_v1"), std::string::npos);
  EXPECT_EQ(F.Message.find("_v2"), std::string::npos);
}

// The same status needs different advice for each operation: 401 means a wrong PIN in one row,
// wrong consumer keys in another and a lapsed sign-in in a third. Transport failures of a post
// share one code apart from the sent mark, so their rows differ by the text: a refused tunnel
// points to --proxy, a certificate problem to the clock and --ca-file. UntrustedBehindAProxy pins
// down that a mention of the proxy in the text does not by itself make it the proxy's failure.
INSTANTIATE_TEST_SUITE_P(
    Errors, ExplainClientErrorTest,
    ::testing::Values(
        MessageCase{"WrongPin",
                    {eoGetAccessToken_v1, ekHttpStatus, 401},
                    "TQuillot2.GetAccessToken_v1: HTTP/1.1 401 Unauthorized",
                    "the PIN was not accepted (HTTP 401 Unauthorized): start again with tquillot2 "
                    "login v1",
                    kExitFailed},
        MessageCase{"WrongConsumerKeys",
                    {eoAuthorize_v1, ekHttpStatus, 401},
                    "TQuillot2.Authorize_v1: HTTP/1.0 401 Unauthorized",
                    "the service did not accept the consumer key and secret (HTTP 401 "
                    "Unauthorized): check them in the developer portal and enter them again with "
                    "tquillot2 set consumer-key and tquillot2 set consumer-secret",
                    kExitFailed},
        MessageCase{"CodeNotTraded",
                    {eoGetAccessToken_v2, ekHttpStatus, 400},
                    "TQuillot2.DoGetAccessToken_v2: HTTP/1.1 400 Bad Request",
                    "the service did not give tokens for this sign-in (HTTP 400 Bad Request): "
                    "check the client ID and secret (tquillot2 status), then start again with "
                    "tquillot2 login v2",
                    kExitFailed},
        MessageCase{
            "RefreshRefused",
            {eoRefreshTokens_v2, ekHttpStatus, 400},
            "TQuillot2.DoRefreshTokens_v2: HTTP/1.1 400 Bad Request: Value passed for the "
            "token was invalid.",
            "the service refused to refresh the API 2.0 sign-in (HTTP 400 Bad Request: "
            "Value passed for the token was invalid.): sign in again with tquillot2 login v2",
            kExitFailed},
        MessageCase{"NoSignIn",
                    {eoPostTweet, ekSignInNeeded, 0},
                    "TQuillot2.DoPostTweet_v2: no sign-in that may post: sign in with API 2.0 "
                    "(OAuth 2.0) or API 1.1 (OAuth 1.0a)",
                    "no sign-in that may post: sign in with API 2.0 (OAuth 2.0) or API 1.1 (OAuth "
                    "1.0a): sign in with tquillot2 login v2 (or tquillot2 login v1)",
                    kExitSignIn},
        MessageCase{"PostUnauthorized",
                    {eoPostTweet, ekHttpStatus, 401},
                    "TQuillot2.DoPostTweet_v2: HTTP/1.1 401 Unauthorized",
                    "the service no longer accepts the API 2.0 sign-in (HTTP 401 Unauthorized): "
                    "sign in again with tquillot2 login v2",
                    kExitSignIn},
        MessageCase{"PostTooLong",
                    {eoPostTweet, ekHttpStatus, 400},
                    "TQuillot2.DoPostTweet_v2: HTTP/1.1 400 Bad Request",
                    "the service refused the tweet (HTTP 400 Bad Request): check the text: at most "
                    "280 characters, not a repeat of a recent tweet",
                    kExitFailed},
        MessageCase{"ServiceReasonKept",
                    {eoPostTweet, ekHttpStatus, 403},
                    "TQuillot2.DoPostTweet_v2: HTTP/1.1 403 Forbidden: duplicate content",
                    "the service refused the tweet (HTTP 403 Forbidden: duplicate content): check "
                    "that the application may write (its permissions in the developer portal; "
                    "then tquillot2 login v2 again) and that the text does not repeat a recent "
                    "tweet",
                    kExitFailed},
        MessageCase{"UploadWithoutMediaWrite",
                    {eoUploadImage_v2, ekHttpStatus, 403},
                    "TQuillot2.UploadImage_v2: HTTP/1.1 403 Forbidden",
                    "the API 2.0 sign-in may not upload images (HTTP 403 Forbidden): sign in again "
                    "with tquillot2 login v2 (its default scopes include media.write), or with "
                    "tquillot2 login v1",
                    kExitSignIn},
        MessageCase{"ImageRefused",
                    {eoUploadImage, ekHttpStatus, 400},
                    "TQuillot2.UploadImage: HTTP/1.1 400 Bad Request",
                    "the service refused the image (HTTP 400 Bad Request): check its type and "
                    "size (tquillot2 help post)",
                    kExitFailed},
        MessageCase{"RateLimitWithItsEnd",
                    {eoPostTweet, ekHttpStatus, 429},
                    "TQuillot2.DoPostTweet_v2: HTTP/1.1 429 Too Many Requests; rate limited "
                    "until 14:05:09",
                    "the service's rate limit was reached (HTTP 429 Too Many Requests): try again "
                    "after 14:05:09",
                    kExitFailed},
        MessageCase{"RateLimitWithoutItsEnd",
                    {eoAuthorize_v1, ekHttpStatus, 429},
                    "TQuillot2.Authorize_v1: HTTP/1.1 429 Too Many Requests; rate limited",
                    "the service's rate limit was reached (HTTP 429 Too Many Requests): try again "
                    "later",
                    kExitFailed},
        MessageCase{"ServiceFailed",
                    {eoPostTweet, ekHttpStatus, 502},
                    "TQuillot2.DoPostTweet_v2: HTTP/1.1 502 Bad Gateway",
                    "the service failed (HTTP 502 Bad Gateway): try again later",
                    kExitFailed},
        MessageCase{"Unreachable",
                    {eoAuthorize_v1, ekTransport, 0},
                    "TQuillot2.Authorize_v1: Failed to connect to 127.0.0.1 port 9 after 0 ms: "
                    "Couldn't connect to server",
                    "the service could not be reached (Failed to connect to 127.0.0.1 port 9 "
                    "after 0 ms: Couldn't connect to server): check the network connection (and "
                    "--api-host), then try again",
                    kExitFailed},
        MessageCase{"ProxyRefusedTheTunnel",
                    {eoPostTweet, ekTransport, 0},
                    "TQuillot2.DoPostTweet_v2: CONNECT tunnel failed, response 407 (proxy "
                    "http://***@127.0.0.1:3128)",
                    "the proxy could not be used (CONNECT tunnel failed, response 407 (proxy "
                    "http://***@127.0.0.1:3128)): check --proxy (or HTTPS_PROXY, and NO_PROXY for "
                    "hosts that bypass it)",
                    kExitFailed},
        MessageCase{"UntrustedBehindAProxy",
                    {eoPostTweet, ekTransport, 0},
                    "TQuillot2.DoPostTweet_v2: SSL: no alternative certificate subject name "
                    "matches target host name '127.0.0.1' (proxy http://127.0.0.1:3128)",
                    "the service's identity could not be verified (SSL: no alternative "
                    "certificate subject name matches target host name '127.0.0.1' (proxy "
                    "http://127.0.0.1:3128)): check the system's clock, and with another host its "
                    "roots (--ca-file)",
                    kExitFailed},
        MessageCase{"Untrusted",
                    {eoPostTweet, ekTransport, 0},
                    "TQuillot2.DoPostTweet_v2: SSL certificate problem: unable to get local "
                    "issuer certificate",
                    "the service's identity could not be verified (SSL certificate problem: "
                    "unable to get local issuer certificate): check the system's clock, and with "
                    "another host its roots (--ca-file)",
                    kExitFailed},
        MessageCase{"AnotherOperationsRefusal",
                    {eoAuthorize_v1, ekHttpStatus, 404},
                    "TQuillot2.Authorize_v1: HTTP/1.1 404 Not Found",
                    "the API 1.1 sign-in could not start (HTTP 404 Not Found): see the details "
                    "and try again",
                    kExitFailed},
        MessageCase{"TweetSentButUnanswered",
                    {eoPostTweet, ekTransport, 0, true},
                    "TQuillot2.DoPostTweet_v2: Request timed out: no complete answer within 120 s",
                    "the tweet request went out, but no answer came (Request timed out: no "
                    "complete answer within 120 s): it may have been posted: look at the account "
                    "before posting again",
                    kExitFailed},
        MessageCase{"NoAnswerForAnotherReason",
                    {eoPostTweet, ekTransport, 0},
                    "TQuillot2.DoPostTweet_v2: The HTTP client could not be made",
                    "the tweet was not posted (The HTTP client could not be made): see the "
                    "details and try again",
                    kExitFailed},
        MessageCase{"AnotherFailure",
                    {eoPostTweet, ekOther, 0},
                    "something else",
                    "the tweet was not posted (something else): see the details and try again",
                    kExitFailed}),
    [](const ::testing::TestParamInfo<MessageCase>& I) { return std::string(I.param.Name); });

// An empty code and an empty text mean that the client reported nothing. The fallback is then
// returned unchanged, without the "; details in" ending that the rows above expect, and the exit
// status is still a failure.
TEST(ExplainClientErrorTest, WithoutAnErrorTheCommandsOwnWordsStand) {
  const TUserFailure F = ExplainClientError({}, "", "no tokens: start again", "/f");
  EXPECT_EQ(F.Message, "no tokens: start again");
  EXPECT_EQ(F.Exit, kExitFailed);
}

// The operation and the status come from the client's code, never from its text; of the text only
// the detail is shown.
TEST(ReadClientErrorTest, TakesOperationAndStatusFromTheCodeAndTheDetailFromTheText) {
  // A client error and the parts expected from it. The kind of failure is not compared, just the
  // operation, the status and the detail.
  struct Case {
    TErrorCode Code;
    const char* Text;
    // Has to equal the code's status, so it is 0 for the transport failure and for the last row,
    // where there was no HTTP answer.
    long Status;
    // What is left of the text once the operation prefix and the protocol version are gone.
    // "HTTP/2 500" has no reason phrase and leaves "500". The last row's "TQuillot2." has no
    // operation name or colon after it, so it is no prefix and stays whole.
    const char* Detail;
  };
  // The type is spelled out because nested braces alone give the loop no element type. The
  // temporary vector lives until the loop ends, so the reference C stays valid.
  for (const Case& C : std::vector<Case>{
           {{eoPostTweet, ekHttpStatus, 403},
            "TQuillot2.DoPostTweet_v2: HTTP/1.1 403 Forbidden",
            403,
            "403 Forbidden"},
           {{eoAuthorize_v1, ekHttpStatus, 500}, "TQuillot2.Authorize_v1: HTTP/2 500", 500, "500"},
           {{eoAuthorize_v1, ekTransport, 0},
            "TQuillot2.Authorize_v1: Timeout was reached",
            0,
            "Timeout was reached"},
           // A text that names another operation does not change the code's.
           {{eoUploadImage_v2, ekHttpStatus, 401},
            "TQuillot2.Authorize_v1: HTTP/1.1 401 No",
            401,
            "401 No"},
           {{eoPostTweet, ekOther, 0}, "TQuillot2.", 0, "TQuillot2."}}) {
    // Several values are compared for each row with EXPECT, so one wrong part does not hide the
    // others, and the text is added to tell which row failed.
    const TClientError E = ReadClientError(C.Code, C.Text);
    EXPECT_EQ(E.Operation, C.Code.Operation) << C.Text;
    EXPECT_EQ(E.Status, C.Status) << C.Text;
    EXPECT_EQ(E.Detail, C.Detail) << C.Text;
  }
}

}  // namespace
}  // namespace quillot2::cli

namespace quillot2::cli {
namespace {

// The progress line a terminal shows during a post's upload, one decimal of MiB, then percent.
TEST(ProgressTextTest, TellsOctetsThenProcessing) {
  // A progress report and the start of the line it must give.
  struct Case {
    TPostProgress P;
    // Compared as a prefix, so a row need not fix how the line ends. The row with the control
    // character uses this: it asks for "uploading a" and leaves open what stands in place of the
    // rest of the name.
    std::string Text;
  };
  // A MiB is 1048576 octets: 12582912 / 1048576 is 12.0 and 50646630 / 1048576 is about 48.3. A
  // file of 2000 octets rounds to 0.0 of 0.0, which is accepted. While processing, the octet
  // counts are ignored and the percentage is shown.
  const Case Cases[] = {
      {{psUploading, 0, "clip.mp4", 12582912, 50646630, 0}, "uploading clip.mp4 12.0/48.3 MiB"},
      {{psUploading, 1, "a.png", 0, 2000, 0}, "uploading a.png 0.0/0.0 MiB"},
      {{psProcessing, 0, "clip.mp4", 50646630, 50646630, 40}, "processing 40%"},
      // A name with a control character cannot move the terminal's cursor.
      {{psUploading, 0, "a\x1b[2Jb.png", 0, 1048576, 0}, "uploading a"},
  };
  for (const Case& C : Cases) {
    const std::string Got = ProgressText(C.P);
    // A line shorter than the expected start also fails, since compare then gives a value other
    // than 0.
    EXPECT_EQ(Got.compare(0, C.Text.size(), C.Text), 0) << Got;
    // Checked for every row, though just one name contains an escape character, because no
    // progress line may send one to the terminal.
    EXPECT_EQ(Got.find('\x1b'), std::string::npos) << Got;
  }
}

}  // namespace
}  // namespace quillot2::cli
