// tquillot2 end to end (CliFixture.h) behind a proxy: the one of --proxy or of the environment
// (HTTPS_PROXY, https_proxy), the hosts NO_PROXY lets bypass it, and a proxy that cannot be used.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "ConnectProxy.h"

namespace quillot2::test {
namespace {

class CliProxyTest : public CliTest {
 protected:
  // A post with Options before it and Extra in the environment.
  CliRun PostWith(const std::vector<std::string>& Options, const std::vector<std::string>& Extra) {
    std::vector<std::string> Command = Options;
    Command.insert(Command.end(), {"post", "through the proxy"});
    ChildProcess P(Argv(Command), Env(Root + "/browser.sh", "", Extra));
    return CliRun{P.Finish()};
  }
  std::string Dead() const { return "http://127.0.0.1:" + std::to_string(FDeadPort); }

  ConnectProxy Proxy;
  int FDeadPort = UnusedPort();
};

struct ProxyCase {
  const char* Name;
  bool Option;                     // --proxy names the test's proxy
  std::vector<std::string> Extra;  // the environment; "$PROXY" and "$DEAD" stand for the proxies
  bool Tunnelled;
};

void PrintTo(const ProxyCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliProxyChoiceTest : public CliProxyTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(CliProxyChoiceTest, PostsThroughTheProxyChosen) {
  WindowWrites_v1(false);
  WindowWrites_v2(true);
  std::vector<std::string> Extra;
  for (std::string E : GetParam().Extra) {
    for (const auto& [Name, Value] : {std::pair{"$PROXY", Proxy.Url()}, {"$DEAD", Dead()}})
      if (const std::size_t At = E.find(Name); At != std::string::npos)
        E.replace(At, std::string(Name).size(), Value);
    Extra.push_back(E);
  }
  const std::vector<std::string> Options = GetParam().Option
                                               ? std::vector<std::string>{"--proxy", Proxy.Url()}
                                               : std::vector<std::string>{};
  const CliRun R = PostWith(Options, Extra);
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  const auto Tunnels = Proxy.Tunnels();
  ASSERT_EQ(Tunnels.size(), GetParam().Tunnelled ? 1u : 0u);
  if (GetParam().Tunnelled) {
    EXPECT_EQ(Tunnels[0].RequestLine, "CONNECT " + Fake.Host() + " HTTP/1.1");
  }
  EXPECT_EQ(RequestsTo("/2/tweets"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CliProxyChoiceTest,
    ::testing::Values(ProxyCase{"Option", true, {}, true},
                      ProxyCase{"UpperCaseVariable", false, {"HTTPS_PROXY=$PROXY"}, true},
                      ProxyCase{"LowerCaseVariable", false, {"https_proxy=$PROXY"}, true},
                      ProxyCase{"OptionWinsOverTheVariable", true, {"HTTPS_PROXY=$DEAD"}, true},
                      ProxyCase{"NoProxyBypassesTheVariable",
                                false,
                                {"HTTPS_PROXY=$DEAD", "NO_PROXY=localhost,127.0.0.1"},
                                false},
                      ProxyCase{"NoProxyBypassesTheOption", true, {"no_proxy=127.0.0.0/8"}, false},
                      ProxyCase{"NoneWithoutEither", false, {"http_proxy=$DEAD"}, false}),
    [](const ::testing::TestParamInfo<ProxyCase>& I) { return std::string(I.param.Name); });

TEST_F(CliProxyTest, AProxyThatCannotBeReachedExitsOneSayingSoWithoutItsPassword) {
  WindowWrites_v1(false);
  WindowWrites_v2(true);
  const std::string WithPassword = "http://me:s3cret@127.0.0.1:" + std::to_string(FDeadPort);
  for (const auto& [Options, Extra] :
       {std::pair{std::vector<std::string>{"--proxy", WithPassword}, std::vector<std::string>{}},
        std::pair{std::vector<std::string>{},
                  std::vector<std::string>{"HTTPS_PROXY=" + WithPassword}}}) {
    const CliRun R = PostWith(Options, Extra);
    EXPECT_TRUE(R.Ok(1)) << R;
    EXPECT_EQ(R.End.Out, "");
    EXPECT_NE(R.End.Err.find("tquillot2: the proxy could not be used ("), std::string::npos) << R;
    EXPECT_NE(R.End.Err.find("(proxy http://***@127.0.0.1:" + std::to_string(FDeadPort) + ")"),
              std::string::npos)
        << R;
    EXPECT_NE(R.End.Err.find("check --proxy"), std::string::npos) << R;
    EXPECT_EQ(R.End.Err.find("s3cret"), std::string::npos) << R;
    // Others see a command line (ps), not the environment: only the option is warned about.
    EXPECT_EQ(R.End.Err.find("tquillot2: warning: the proxy's password on the command line can "
                             "be read by other users of this computer (ps): give the proxy in "
                             "HTTPS_PROXY instead") != std::string::npos,
              !Options.empty())
        << R;
  }
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_EQ(File("HttpError.log").find("s3cret"), std::string::npos);
  EXPECT_NE(File("HttpError.log").find("(proxy http://***@"), std::string::npos);
}

// --proxy "" sends every request directly, whatever proxy the environment names.
TEST_F(CliProxyTest, AnEmptyProxyOptionOverridesTheEnvironment) {
  WindowWrites_v1(false);
  WindowWrites_v2(true);
  for (const char* Variable : {"HTTPS_PROXY=", "ALL_PROXY="}) {
    const CliRun R = PostWith({"--proxy", ""}, {Variable + Proxy.Url()});
    ASSERT_TRUE(R.Ok(0)) << R;
    EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  }
  EXPECT_TRUE(Proxy.Tunnels().empty());
  EXPECT_EQ(RequestsTo("/2/tweets"), 2u);
}

}  // namespace
}  // namespace quillot2::test
