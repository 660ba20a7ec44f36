// The service's reason for an error answer: read from the shapes its JSON bodies take, bounded and
// made safe, and carried after the status line into the error-log line and LastError().
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "PostChecks.h"
#include "TestAccess.h"
#include "TweetServer.h"
#include "http/ServiceReason.h"

namespace quillot2::test {
namespace {

// Checks how an error body from the service becomes a short printable reason. ReadServiceReason
// turns one JSON body per table row into a text and an OAuth code, and StatusWithReason joins such
// a text to the status line. The last test posts a duplicate tweet through the client and expects
// the joined line in both LastError() and the log.
struct ReasonCase {
  std::string Label;
  std::string Body;
  std::string Text;
  std::string OAuthError;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the label instead of raw
// bytes.
void PrintTo(const ReasonCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class ReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTest, ReadsTheServicesShapes) {
  const TServiceReason R = ReadServiceReason(GetParam().Body);
  EXPECT_EQ(R.Text, GetParam().Text);
  EXPECT_EQ(R.OAuthError, GetParam().OAuthError);
}

// A detail wins over a title, messages from errors follow it after "; ", and error_description
// wins over error, which OAuthError keeps on its own: a bare invalid_grant therefore fills both
// fields. Bodies of the wrong shape give two empty strings. Labels become test names, so they must
// be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ReasonTest,
    ::testing::Values(
        ReasonCase{"ProblemDetail",
                   R"({"detail":"You are not allowed to create a Tweet with duplicate content.",)"
                   R"("type":"about:blank","title":"Forbidden","status":403})",
                   "You are not allowed to create a Tweet with duplicate content.", ""},
        ReasonCase{"ProblemTitleOnly", R"({"title":"Unsupported Authentication","status":403})",
                   "Unsupported Authentication", ""},
        ReasonCase{"ProblemWithErrors",
                   R"({"errors":[{"parameters":{"text":[""]},"message":"text is empty"},)"
                   R"({"message":"media_ids: not found"}],"title":"Invalid Request",)"
                   R"("detail":"One or more parameters to your request was invalid."})",
                   "One or more parameters to your request was invalid.; text is empty; "
                   "media_ids: not found",
                   ""},
        ReasonCase{"Api11Errors",
                   R"({"errors":[{"code":32,"message":"Could not authenticate you."}]})",
                   "Could not authenticate you.", ""},
        ReasonCase{
            "TokenEndpoint",
            R"({"error":"invalid_request","error_description":"Value passed for the token was invalid."})",
            "Value passed for the token was invalid.", "invalid_request"},
        ReasonCase{"TokenEndpointCodeOnly", R"({"error":"invalid_grant"})", "invalid_grant",
                   "invalid_grant"},
        ReasonCase{"ControlsEscaped", "{\"detail\":\"a\\u001b[31mred\\r\\nforged \\u202e\"}",
                   "a\\x1b[31mred\\x0d\\x0aforged \\u202e", ""},
        ReasonCase{"NotJson", "<html>Forbidden</html>", "", ""},
        ReasonCase{"NoObject", R"(["detail"])", "", ""},
        ReasonCase{"NonStringMembers", R"({"detail":42,"title":{"x":1},"errors":"no"})", "", ""},
        ReasonCase{"Empty", "", "", ""}),
    [](const auto& Info) { return Info.param.Label; });

TEST(ServiceReason, IsCutToItsBoundWithoutSplittingACharacterOrAnEscape) {
  // 296 "a", then an escape: the cut falls inside it, and goes before it instead.
  const std::string Long(296, 'a');
  // The escape \x1b takes places 297 to 300 and xyz makes 303, too long. Keeping 297 characters
  // before the dots would leave a lone backslash, so only the 296 letters stay.
  const TServiceReason R = ReadServiceReason("{\"detail\":\"" + Long + "\\u001bxyz\"}");
  EXPECT_EQ(R.Text, Long + "...");
  // Two-octet characters count as one each.
  std::string Umlauts;
  for (int I = 0; I < 400; ++I)
    Umlauts += "\xC3\xA4";
  const std::string Cut = ReadServiceReason("{\"detail\":\"" + Umlauts + "\"}").Text;
  // 400 characters become 297 plus three dots, 300 in all; counted in octets, the kept part is 594
  // long.
  EXPECT_EQ(Cut, Umlauts.substr(0, 297 * 2) + "...");
}

TEST(ServiceReason, FollowsTheStatusLineUnlessItRepeatsItsPhrase) {
  EXPECT_EQ(StatusWithReason("HTTP/1.1 403 Forbidden", "You are not allowed"),
            "HTTP/1.1 403 Forbidden: You are not allowed");
  // Case does not count when the reason is compared with the phrase.
  EXPECT_EQ(StatusWithReason("HTTP/1.1 401 Unauthorized", "unauthorized"),
            "HTTP/1.1 401 Unauthorized");
  EXPECT_EQ(StatusWithReason("HTTP/1.1 401 Unauthorized", ""), "HTTP/1.1 401 Unauthorized");
  // Only a match with the whole phrase is dropped: "Request" is just the end of "Bad Request" and
  // is appended.
  EXPECT_EQ(StatusWithReason("HTTP/1.1 400 Bad Request", "Request"),
            "HTTP/1.1 400 Bad Request: Request");
}

// The duplicate tweet end to end: the error-log line keeps its shape with the reason appended.
class DuplicateTweetTest : public PostFixture {};

TEST_F(DuplicateTweetTest, TheReasonReachesTheLogLineAndLastError) {
  TweetServer Tweets(Fake, [] { return UserContextKeys{kBearer, "", "", "", ""}; });
  for (int I = 0; I < 2; ++I) {
    bool Done = false;
    Client->PostTweet("same text", "", [&](const std::string&) { Done = true; });
    // The second post must wait for the client to be idle, not just for the callback; only that
    // one is refused as a duplicate.
    ASSERT_TRUE(Main.PumpUntil([&] { return Done && !Client->Busy(); }));
  }
  const std::string Expected =
      "TQuillot2.DoPostTweet_v2: HTTP/1.1 403 Forbidden: You are not allowed to create a Tweet "
      "with duplicate content.";
  EXPECT_EQ(Client->LastError(), Expected);
  EXPECT_EQ(Client->LastErrorCode(), (TErrorCode{eoPostTweet, ekHttpStatus, 403}));
  const std::string Log = Work.Read("HttpError.log");
  EXPECT_TRUE(IsErrorLogLine(Log, "TQuillot2.DoPostTweet_v2: ")) << Log;
  // Comparing everything after the first separator up to the end also proves that the log holds a
  // single entry, so the first post logged no error.
  EXPECT_EQ(Log.substr(Log.find(" - ") + 3), Expected + "\r\n");
}

}  // namespace
}  // namespace quillot2::test
