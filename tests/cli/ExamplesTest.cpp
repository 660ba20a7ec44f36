// The example programs (examples/), and the same program built outside the tree against the
// installed component (install.consumer), run against the loopback fake with the folder that
// "tquillot2 login v2" wrote: each posts an image with its alt text and prints the tweet's id; the
// tokens the service rotated during its post land in that folder, and tquillot2 refreshes with
// them next.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "MediaServer.h"
#include "TokenText.h"

namespace quillot2::test {
namespace {

class ExamplesTest : public CliTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Signs in with tquillot2 and ages the stored tokens past the client's limit, so that the next
  // post rotates them.
  void SignInAndAge() {
    WindowWrites_v2(false);
    const CliRun Login = Tq({"login", "v2", "--redirect", Redirect(), "--scopes",
                             "tweet.read tweet.write users.read offline.access media.write"});
    ASSERT_TRUE(Login.Ok(0)) << Login;
    session::TTokens_v2 V2(Tokens("v2_Tokens.json"));
    V2.Set(tm2BearerTokenObtainedAt, DateTimeToText(UtcMsToLocal(1577836800000)));
    session::SaveTokenFile(Dir + "/v2_Tokens.json", V2.Json());
  }

  CliRun Run(const std::string& Program, const std::vector<std::string>& Words) {
    std::vector<std::string> A = {
        Program, "--dir", Dir, "--api-host", Fake.Host(), "--ca-file", TestPki::Get().CaFile};
    A.insert(A.end(), Words.begin(), Words.end());
    ChildProcess P(A, Env("true", "", {"QT_QPA_PLATFORM=offscreen"}));
    return CliRun{P.Finish()};
  }
};

TEST_P(ExamplesTest, PostsAnImageWithAltTextAndKeepsTheRotatedTokens) {
  MediaServer Media(Fake, kBearer);
  Media.CheckCredentials([this](const RawRequest& R) {
    return R.Header("Authorization") == "Bearer " + AcceptedBearer() ? "" : "not the last bearer";
  });
  SignInAndAge();
  const std::string Before = Server->LastRefreshToken();
  WriteAll(Root + "/picture.png", "\x89PNG\r\n\x1a\na small picture");

  const CliRun R = Run(GetParam(), {"a picture", Root + "/picture.png", "a small picture"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  ASSERT_EQ(Media.Uploads().size(), 1u);
  EXPECT_EQ(Media.Uploads()[0].AltText, "a small picture");

  // Rotated during the post, and in the folder at once.
  EXPECT_EQ(Server->TokensIssued(), 2);
  EXPECT_NE(Server->LastRefreshToken(), Before);
  EXPECT_EQ(Member(Tokens("v2_Tokens.json"), "refresh_token"), Server->LastRefreshToken());
  EXPECT_EQ(File("v2_Tokens.json").find(Server->LastRefreshToken()), std::string::npos);

  // tquillot2 refreshes with them next (the fake takes only the latest refresh token).
  session::TTokens_v2 V2(Tokens("v2_Tokens.json"));
  V2.Set(tm2BearerTokenObtainedAt, DateTimeToText(UtcMsToLocal(1577836800000)));
  session::SaveTokenFile(Dir + "/v2_Tokens.json", V2.Json());
  const CliRun Next = Tq({"post", "next"});
  ASSERT_TRUE(Next.Ok(0)) << Next;
  EXPECT_EQ(Server->TokensIssued(), 3);
}

// The programs: those of the tree, or (QUILLOT2_EXAMPLES, separated by ":") those the
// install-consumer test built against the installed tree.
std::vector<std::string> Programs() {
  std::string List = QUILLOT2_EXAMPLES;
  if (const char* Installed = std::getenv("QUILLOT2_INSTALLED_EXAMPLES"))
    List = Installed;
  std::vector<std::string> Out;
  std::size_t Start = 0;
  while (Start <= List.size()) {
    const std::size_t End = std::min(List.find(':', Start), List.size());
    if (End > Start)
      Out.push_back(List.substr(Start, End - Start));
    Start = End + 1;
  }
  return Out;
}

INSTANTIATE_TEST_SUITE_P(Programs, ExamplesTest, ::testing::ValuesIn(Programs()),
                         [](const auto& Info) {
                           std::string Name = Info.param.substr(Info.param.rfind('/') + 1);
                           for (char& C : Name)
                             if (!std::isalnum(static_cast<unsigned char>(C)))
                               C = '_';
                           return Name;
                         });

}  // namespace
}  // namespace quillot2::test
