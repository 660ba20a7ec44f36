// Requests through a proxy: the tunnel to the service, the service's certificate still verified
// behind it, the hosts that bypass it, its credentials kept out of every log and message, and
// where the hosts take the user's proxy from (the environment, as curl reads it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "ConnectProxy.h"
#include "HttpTestFixture.h"
#include "http/Proxy.h"

namespace quillot2::test {
namespace {

// --- The proxy's address in messages -----------------------------------------------------------

struct TMaskCase {
  const char* Address;
  const char* Masked;
};

class MaskProxyAddressTest : public testing::TestWithParam<TMaskCase> {};

TEST_P(MaskProxyAddressTest, HidesTheUserInformationOnly) {
  EXPECT_EQ(MaskProxyAddress(GetParam().Address), GetParam().Masked);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MaskProxyAddressTest,
    testing::Values(TMaskCase{"http://user:s3cret@proxy:3128", "http://***@proxy:3128"},
                    TMaskCase{"user:s3cret@proxy:3128", "***@proxy:3128"},
                    TMaskCase{"http://s3cret@proxy:3128/", "http://***@proxy:3128/"},
                    // A password may hold "@" (should be %40, but people write it as it is).
                    TMaskCase{"http://u:p@ss@proxy:3128", "http://***@proxy:3128"},
                    TMaskCase{"http://proxy:3128", "http://proxy:3128"},
                    TMaskCase{"http://proxy:3128/a@b", "http://proxy:3128/a@b"},
                    TMaskCase{"socks5h://me:pw@10.0.0.1:1080", "socks5h://***@10.0.0.1:1080"},
                    TMaskCase{"", ""}));

// A password on the command line is warned about; a user name alone is no secret.
TEST(ProxyHoldsPasswordTest, OnlyAColonInTheUserInformationStartsOne) {
  EXPECT_TRUE(ProxyHoldsPassword("http://user:s3cret@proxy:3128"));
  EXPECT_TRUE(ProxyHoldsPassword("user:@proxy:3128"));
  EXPECT_TRUE(ProxyHoldsPassword("socks5h://me:p@ss@10.0.0.1:1080"));
  EXPECT_FALSE(ProxyHoldsPassword("http://user@proxy:3128"));
  EXPECT_FALSE(ProxyHoldsPassword("http://proxy:3128"));
  EXPECT_FALSE(ProxyHoldsPassword("http://proxy:3128/a:b@c"));
  EXPECT_FALSE(ProxyHoldsPassword(""));
}

TEST(ProxyFailureTest, NamesTheProxyMaskedAndMasksItInLibcurlsWords) {
  const std::string Message =
      ProxyFailure("cannot use user:s3cret here", "http://user:s3cret@proxy:3128");
  EXPECT_EQ(Message, "cannot use *** here (proxy http://***@proxy:3128)");
  EXPECT_EQ(ProxyFailure("Connection refused", "http://proxy:3128"),
            "Connection refused (proxy http://proxy:3128)");
  // Empty user information: nothing to hide in the message, and no endless replacing.
  EXPECT_EQ(ProxyFailure("refused", "http://@proxy:1"), "refused (proxy http://***@proxy:1)");
}

// --- Which hosts bypass the proxy (curl's NO_PROXY rules) --------------------------------------

struct TBypassCase {
  const char* Host;
  const char* NoProxy;
  bool Bypasses;
};

void PrintTo(const TBypassCase& C, std::ostream* Os) {
  *Os << C.Host << " on \"" << C.NoProxy << "\"";
}

class BypassesProxyTest : public testing::TestWithParam<TBypassCase> {};

TEST_P(BypassesProxyTest, FollowsCurlsRules) {
  EXPECT_EQ(BypassesProxy(GetParam().Host, GetParam().NoProxy), GetParam().Bypasses);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BypassesProxyTest,
    testing::Values(
        TBypassCase{"api.x.com", "", false}, TBypassCase{"api.x.com", "*", true},
        TBypassCase{"api.x.com", "x.com", true}, TBypassCase{"api.x.com", ".x.com", true},
        TBypassCase{"x.com", ".x.com", true}, TBypassCase{"x.com", "x.com.", true},
        TBypassCase{"api.x.com.", "x.com", true}, TBypassCase{"API.X.Com", "x.COM", true},
        TBypassCase{"api.anx.com", "x.com", false}, TBypassCase{"x.com.example", "x.com", false},
        TBypassCase{"x.com", "api.x.com", false}, TBypassCase{"api.x.com", "a.org,x.com", true},
        TBypassCase{"api.x.com", "a.org x.com", true},
        TBypassCase{"api.x.com", " ,, a.org ,\tx.com ", true},
        TBypassCase{"api.x.com", "a.org, *", false},  // "*" only as the whole list
        TBypassCase{"127.0.0.1", "127.0.0.1", true}, TBypassCase{"127.0.0.1", "127.0.0.2", false},
        TBypassCase{"127.0.0.1", "127.0.0.0/8", true},
        TBypassCase{"10.1.2.3", "10.0.0.0/16", false},
        TBypassCase{"10.0.200.3", "10.0.128.0/17", true},
        TBypassCase{"127.0.0.1", "127.0.0.0/33", false},
        TBypassCase{"127.0.0.1", "localhost", false}, TBypassCase{"[::1]", "::1", true},
        TBypassCase{"[::1]", "127.0.0.1", false},
        TBypassCase{"[2001:db8::1]", "2001:db8::/32", true},
        TBypassCase{"[2001:db9::1]", "2001:db8::/32", false}));

// --- Where the hosts find the proxy --------------------------------------------------------------

// Sets the proxy variables for one test and puts back what was there.
class ProxyEnvironment {
 public:
  static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
  explicit ProxyEnvironment(const std::map<std::string, std::string>& Values) {
    for (const char* Name : kNames) {
      if (const char* Old = std::getenv(Name))
        FOld[Name] = Old;
      ::unsetenv(Name);
    }
    for (const auto& [Name, Value] : Values)
      ::setenv(Name.c_str(), Value.c_str(), 1);
  }
  ~ProxyEnvironment() {
    for (const char* Name : kNames)
      ::unsetenv(Name);
    for (const auto& [Name, Value] : FOld)
      ::setenv(Name.c_str(), Value.c_str(), 1);
  }

 private:
  std::map<std::string, std::string> FOld;
};

struct TEnvironmentCase {
  const char* Name;
  std::map<std::string, std::string> Variables;
  const char* Proxy;
  const char* NoProxy;
};

class ProxyFromEnvironmentTest : public testing::TestWithParam<TEnvironmentCase> {};

TEST_P(ProxyFromEnvironmentTest, TakesTheVariablesInCurlsOrder) {
  ProxyEnvironment Env(GetParam().Variables);
  const TProxySettings S = ProxyFromEnvironment();
  EXPECT_EQ(S.Proxy, GetParam().Proxy);
  EXPECT_EQ(S.NoProxy, GetParam().NoProxy);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ProxyFromEnvironmentTest,
    testing::Values(
        TEnvironmentCase{"None", {}, "", ""},
        TEnvironmentCase{"LowerCaseFirst",
                         {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}},
                         "http://a:1",
                         ""},
        TEnvironmentCase{"UpperCase", {{"HTTPS_PROXY", "http://b:2"}}, "http://b:2", ""},
        TEnvironmentCase{
            "EmptyIsUnset", {{"https_proxy", ""}, {"HTTPS_PROXY", "http://b:2"}}, "http://b:2", ""},
        TEnvironmentCase{"AllProxyLast",
                         {{"all_proxy", "socks5h://c:3"}, {"ALL_PROXY", "http://d:4"}},
                         "socks5h://c:3",
                         ""},
        TEnvironmentCase{"HttpProxyIsNotForHttps", {{"http_proxy", "http://e:5"}}, "", ""},
        TEnvironmentCase{
            "NoProxy",
            {{"HTTPS_PROXY", "http://b:2"}, {"no_proxy", "x.com"}, {"NO_PROXY", "y.com"}},
            "http://b:2",
            "x.com"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- Requests through the proxy ----------------------------------------------------------------

class ProxyRequestTest : public HttpTest {
 protected:
  // One post to the fake through Proxy with NoProxy; gives the error's message, or nullopt when
  // the post went through.
  std::optional<std::string> PostVia(const std::string& Proxy, const std::string& NoProxy = "",
                                     const std::string& Host = "") {
    THttpClient H(Ssl, nullptr);
    H.Request.Proxy = Proxy;
    H.Request.NoProxy = NoProxy;
    std::string Response;
    try {
      H.Post("https://" + (Host.empty() ? Fake.Host() : Host) + "/2/tweets", "{}", Response);
    } catch (const EHttpError& E) {
      return E.what();
    }
    EXPECT_EQ(Response, "ok");
    return std::nullopt;
  }
  std::string Connect() const { return "CONNECT " + Fake.Host() + " HTTP/1.1"; }
};

TEST_F(ProxyRequestTest, TunnelsToTheServiceWhoseCertificateIsVerified) {
  ConnectProxy Proxy;
  for (const std::string& Address : {Proxy.Url(), "127.0.0.1:" + std::to_string(Proxy.Port())})
    EXPECT_EQ(PostVia(Address), std::nullopt) << Address;
  ASSERT_EQ(Proxy.Tunnels().size(), 2u);
  EXPECT_EQ(Proxy.Tunnels()[0].RequestLine, Connect());
  ASSERT_EQ(Fake.RequestCount(), 2u);
  EXPECT_EQ(Last().RequestLine, "POST /2/tweets HTTP/1.1");
  EXPECT_FALSE(Last().HasHeader("Proxy-Authorization"));

  // Behind the proxy the service's name is checked as without one.
  FakeService Impostor(FakeOptions{FakeOptions::OtherName});
  Impostor.Default([](const RawRequest&) { return Ok(); });
  const auto Failure = PostVia(Proxy.Url(), "", Impostor.Host());
  ASSERT_TRUE(Failure.has_value());
  EXPECT_NE(Failure->find("(proxy " + Proxy.Url() + ")"), std::string::npos) << *Failure;
  EXPECT_EQ(Impostor.RequestCount(), 0u);
}

TEST_F(ProxyRequestTest, NoProxyHostsGoStraightToTheService) {
  ConnectProxy Proxy;
  for (const char* NoProxy : {"127.0.0.1", "*", "example.org,127.0.0.0/8"})
    EXPECT_EQ(PostVia(Proxy.Url(), NoProxy), std::nullopt) << NoProxy;
  EXPECT_TRUE(Proxy.Tunnels().empty());
  EXPECT_EQ(Fake.RequestCount(), 3u);
  // A list that does not name the host leaves the proxy in the way.
  EXPECT_EQ(PostVia(Proxy.Url(), "localhost,example.org"), std::nullopt);
  EXPECT_EQ(Proxy.Tunnels().size(), 1u);
}

TEST_F(ProxyRequestTest, ABadProxyFailsWithAClearMessageAndNothingSent) {
  const std::string Dead = "http://127.0.0.1:" + std::to_string(UnusedPort());
  struct TCase {
    std::string Proxy;
    std::string Says;
  };
  const TCase Cases[] = {
      {Dead, "(proxy " + Dead + ")"},
      {"ftp://proxy.example:21", "the proxy address ftp://proxy.example:21 has the scheme ftp"},
      {"https://u:s3cret@proxy.example:443",
       "the proxy address https://***@proxy.example:443 has the scheme https"},
      {"http://u:s3cret@", "the proxy address http://***@ cannot be read"},
  };
  for (const TCase& C : Cases) {
    const auto Failure = PostVia(C.Proxy);
    ASSERT_TRUE(Failure.has_value()) << C.Proxy;
    EXPECT_NE(Failure->find(C.Says), std::string::npos) << *Failure;
    EXPECT_EQ(Failure->find("s3cret"), std::string::npos) << *Failure;
  }
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// The client's members reach every request; the proxy's password reaches the proxy only, never
// the service, the traffic log, the error log or the error message.
TEST_F(ProxyRequestTest, CredentialsGoToTheProxyOnly) {
  ConnectProxy Proxy("user:s3cret");
  const std::string WithCredentials =
      "http://user:s3cret@127.0.0.1:" + std::to_string(Proxy.Port());
  auto C = MakeClient();
  C->ApiHost = Fake.Host();
  C->v1_ConsumerKey = "key";
  C->v1_ConsumerKeySecret = "secret";
  C->Proxy = WithCredentials;
  C->Authorize_v1();
  EXPECT_EQ(C->LastError(), "");
  ASSERT_EQ(Proxy.Tunnels().size(), 1u);
  EXPECT_NE(Proxy.Tunnels()[0].Head.find("Proxy-Authorization: Basic dXNlcjpzM2NyZXQ="),
            std::string::npos);
  ASSERT_EQ(Fake.RequestCount(), 1u);
  EXPECT_FALSE(Last().HasHeader("Proxy-Authorization"));

  // A password the proxy refuses.
  C->Proxy = "http://user:wr0ng@127.0.0.1:" + std::to_string(Proxy.Port());
  C->Authorize_v1();
  const std::string Error = C->LastError();
  EXPECT_NE(Error.find("407"), std::string::npos) << Error;
  EXPECT_NE(Error.find("(proxy http://***@127.0.0.1:" + std::to_string(Proxy.Port()) + ")"),
            std::string::npos)
      << Error;
  EXPECT_EQ(Fake.RequestCount(), 1u);

  // And the NoProxy member.
  C->Proxy = WithCredentials;
  C->NoProxy = "127.0.0.1";
  C->Authorize_v1();
  EXPECT_EQ(Proxy.Tunnels().size(), 2u);
  EXPECT_EQ(Fake.RequestCount(), 2u);

  C.reset();
  for (const char* File : {"HttpLog.txt", "HttpError.log"}) {
    const std::string Text = Dir.Read(File);
    EXPECT_FALSE(Text.empty()) << File;
    for (const char* Secret : {"s3cret", "wr0ng", "dXNlcjpzM2NyZXQ", "dXNlcjp3cjBuZw"})
      EXPECT_EQ(Text.find(Secret), std::string::npos) << File << " holds " << Secret;
  }
  // The proxy's exchange is none of the service's: the traffic log has the requests only.
  EXPECT_EQ(Dir.Read("HttpLog.txt").find("CONNECT"), std::string::npos);
  EXPECT_NE(Dir.Read("HttpLog.txt").find("POST /oauth/request_token"), std::string::npos);
}

}  // namespace
}  // namespace quillot2::test
