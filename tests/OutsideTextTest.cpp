// Text from outside that reaches the error log and the host's message (LastError): a status line
// or a media error text holding terminal sequences, a lone CR, a forged second line, C1 and bidi
// controls comes out escaped, one line, exactly as the host is told.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "FakeService.h"
#include "MediaServer.h"
#include "PostChecks.h"
#include "TestAccess.h"

namespace quillot2::test {
namespace {

using Access = TQuillot2TestAccess;

// What a hostile answer carries: a screen clear, a lone CR, text that looks like a line of the
// log's own (after a line feed, where the text can hold one), a CSI as a C1 character and a
// right-to-left override.
const std::string kHostileStatus =
    "Bad\x1b[2J\rTQuillot2.Fake: ok\xC2\x9B"
    "31m\xE2\x80\xAEtxt";
const std::string kEscapedStatus = "Bad\\x1b[2J\\x0dTQuillot2.Fake: ok\\u009b31m\\u202etxt";
// As the JSON string of the media answer writes it.
const std::string kHostileJson =
    "Bad\\u001b[2J\\rTQuillot2.Fake: ok\\n2026-01-01 00:00:00 - forged\\u009b31m\\u202etxt";
const std::string kEscapedJson =
    "Bad\\x1b[2J\\x0dTQuillot2.Fake: ok\\x0a2026-01-01 00:00:00 - forged\\u009b31m\\u202etxt";

enum TWhere { wTweetStatusLine, wMediaErrorText };

struct OutsideCase {
  const char* Name;
  TWhere Where;
  std::string Expected;  // the message LastError gives and the line holds
};
void PrintTo(const OutsideCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class OutsideTextTest : public PostFixture, public testing::WithParamInterface<OutsideCase> {
 protected:
  // Makes the operation fail with the hostile text in its message.
  void Fail(TWhere Where) {
    if (Where == wTweetStatusLine) {
      Answer A;
      A.Raw = "HTTP/1.1 403 " + kHostileStatus +
              "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
      Fake.Queue("/2/tweets", A);
      EXPECT_EQ(Access::DoPostTweet_v2(*Client, "tweet", ""), "");
      return;
    }
    Media = std::make_unique<MediaServer>(Fake, kBearer);
    Media->ProcessingStates({"failed"}, 1, kHostileJson);
    Client->v2_Scopes = "tweet.read tweet.write offline.access media.write";
    const std::string Path = Work.Path() + "/p.gif";
    std::ofstream(Path, std::ios::binary)
        << std::string("GIF89a\x01\0\x01\0", 10) << std::string(200, 'x');
    bool Failed = false;
    EXPECT_EQ(Access::UploadImage_v2(*Client, Path, Failed), "");
    EXPECT_TRUE(Failed);
  }

  std::unique_ptr<MediaServer> Media;
};

TEST_P(OutsideTextTest, IsEscapedInTheErrorLineAndTheMessage) {
  Fail(GetParam().Where);
  const std::string Log = Work.Read("HttpError.log");
  ASSERT_EQ(CountLines(Log), 1u) << Log;
  ASSERT_TRUE(IsErrorLogLine(Log, "TQuillot2.")) << Log;
  const std::size_t Start = Log.find(" - ") + 3;
  const std::string Message = Log.substr(Start, Log.size() - 2 - Start);
  EXPECT_EQ(Message, GetParam().Expected);
  EXPECT_EQ(Client->LastError(), Message);
  for (std::size_t I = 0; I + 2 < Log.size(); ++I)
    ASSERT_GE(static_cast<unsigned char>(Log[I]), 0x20) << "a control octet at " << I;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideTextTest,
    testing::Values(OutsideCase{"TweetStatusLine", wTweetStatusLine,
                                "TQuillot2.DoPostTweet_v2: HTTP/1.1 403 " + kEscapedStatus},
                    OutsideCase{"MediaErrorText", wMediaErrorText,
                                "TQuillot2.UploadImage_v2: the service could not process the "
                                "GIF p.gif: " +
                                    kEscapedJson}),
    [](const testing::TestParamInfo<OutsideCase>& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace quillot2::test
