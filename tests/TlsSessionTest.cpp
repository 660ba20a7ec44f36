// The client's TLS handler against the loopback fake: the trust store is read once a client and
// follows a change of CaFile at once; TLS sessions are resumed between the client's own requests
// to the same host, never by another client or for another host, and never kept from a
// connection whose verification failed. Every request still opens its own connection. A CA file
// that is no regular file fails the request at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "http/HttpClient.h"

namespace quillot2 {
namespace {

using test::Answer;
using test::FakeOptions;
using test::FakeService;
using test::RawRequest;
using test::ScopedWorkDir;
using test::TestPki;
using Access = TQuillot2TestAccess;

// Counts the openings of one file (by any process) from its making on. Closings are watched
// too: the kernel folds an event into an unread one just like it, so openings alone would
// count as one.
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& File)
      : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        FWatch(FFd < 0 ? -1 : ::inotify_add_watch(FFd, File.c_str(), IN_OPEN | IN_CLOSE_NOWRITE)) {}
  ~OpenCounter() {
    if (FFd >= 0)
      ::close(FFd);
  }
  bool Ok() const { return FWatch >= 0; }
  // Openings so far: an opening is queued before the call that made it returns.
  int Count() {
    alignas(inotify_event) char Buf[4096];
    for (ssize_t N; (N = ::read(FFd, Buf, sizeof Buf)) > 0;)
      for (ssize_t At = 0; At < N;) {
        const auto* E = reinterpret_cast<const inotify_event*>(Buf + At);
        FOpens += (E->mask & IN_OPEN) != 0;
        At += static_cast<ssize_t>(sizeof(inotify_event) + E->len);
      }
    return FOpens;
  }

 private:
  int FFd;
  int FWatch;
  int FOpens = 0;
};

class TlsSessionTest : public testing::Test {
 protected:
  ScopedWorkDir Dir;
  FakeService Fake;

  void SetUp() override {
    Fake.Default([](const RawRequest&) { return Answer::Json("{}"); });
  }

  // A copy of the test CA in the work folder, which nothing but the client opens.
  std::string CopyOfCa(const std::string& Name) const {
    const std::string Path = Dir.Path() + "/" + Name;
    std::filesystem::copy_file(TestPki::Get().CaFile, Path);
    return Path;
  }

  static std::unique_ptr<TQuillot2> MakeClient(const std::string& CaFile) {
    auto C = std::make_unique<TQuillot2>();
    C->CaFile = CaFile;
    if (!Access::Http(*C))
      Access::InitHttp(*C);
    return C;
  }

  // One POST through the client's HTTP client; false when it failed.
  static bool Send(TQuillot2& C, const std::string& Url) {
    std::string Response;
    try {
      Access::Http(C)->Post(Url, "a=1", Response);
      return true;
    } catch (const EHttpError&) {
      return false;
    }
  }
  std::string Url(const std::string& Host = "") const {
    return "https://" + (Host.empty() ? Fake.Host() : Host) + "/2/tweets";
  }
  // Whether the fake's last handshake resumed a session.
  bool LastResumed() const {
    const std::vector<bool> H = Fake.Handshakes();
    return !H.empty() && H.back();
  }
};

// --- The trust store ---------------------------------------------------------------------------

TEST_F(TlsSessionTest, TrustStoreIsReadOnceAClientAlsoAcrossAFreshHttpClient) {
  const std::string Ca = CopyOfCa("roots.pem");
  OpenCounter Opens(Ca);
  ASSERT_TRUE(Opens.Ok());
  auto C = MakeClient(Ca);
  for (int I = 0; I < 3; ++I)
    ASSERT_TRUE(Send(*C, Url())) << I;
  Access::ResetHttp(*C);  // after a failure or a token request
  ASSERT_TRUE(Send(*C, Url()));
  EXPECT_EQ(Opens.Count(), 1);
  EXPECT_EQ(Fake.ConnectionCount(), 4) << "every request on its own connection";

  auto Other = MakeClient(Ca);
  ASSERT_TRUE(Send(*Other, Url()));
  ASSERT_TRUE(Send(*Other, Url()));
  EXPECT_EQ(Opens.Count(), 2) << "each client reads its own store once";
}

TEST_F(TlsSessionTest, ChangedCaFileTakesEffectAtTheNextRequestWithoutTheOldSessions) {
  const std::string First = CopyOfCa("first.pem"), Second = CopyOfCa("second.pem");
  OpenCounter OpensOfSecond(Second);
  auto C = MakeClient(First);
  ASSERT_TRUE(Send(*C, Url()));
  ASSERT_TRUE(Send(*C, Url()));
  ASSERT_TRUE(LastResumed());

  // The same roots under another name: read anew, and a full handshake verified against them.
  C->CaFile = Second;
  ASSERT_TRUE(Send(*C, Url()));
  EXPECT_FALSE(LastResumed());
  ASSERT_TRUE(Send(*C, Url()));
  EXPECT_EQ(OpensOfSecond.Count(), 1);

  // Roots that do not sign the fake's certificate: a session verified against the old roots
  // would let the request through.
  C->CaFile = TestPki::Get().SelfSignedCertFile;
  EXPECT_FALSE(Send(*C, Url()));
  C->CaFile = "/nonexistent/roots.pem";
  EXPECT_FALSE(Send(*C, Url()));
  C->CaFile = Second;
  EXPECT_TRUE(Send(*C, Url()));
  EXPECT_EQ(OpensOfSecond.Count(), 2);
}

// --- A CA file that is no file ------------------------------------------------------------------

// What is named as the CA file, made in Folder.
struct NoFileCase {
  const char* Name;
  std::string (*Make)(const std::string& Folder);
  const char* Why;  // the end of the error line
};
void PrintTo(const NoFileCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CaFileNoFileTest : public TlsSessionTest, public testing::WithParamInterface<NoFileCase> {};

// A CA file set on the client (no command line to check it first) that is a FIFO, a device or a
// folder fails the request at once with the file named, before anything is sent. OpenSSL's own
// open of a FIFO would wait for a writer, and the request with it, for ever.
TEST_P(CaFileNoFileTest, FailsTheRequestAtOnceNamingTheFile) {
  const std::string Ca = GetParam().Make(Dir.Path());
  TQuillot2 C;
  C.ApiHost = Fake.Host();
  C.CaFile = Ca;
  C.v1_ConsumerKey = "key";
  C.v1_ConsumerKeySecret = "secret";
  auto Done = std::async(std::launch::async, [&C] { C.Authorize_v1(); });
  if (Done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the request waits on the CA file";
    // A writer that comes and goes lets the waiting open through (it then reads nothing).
    const int Writer = ::open(Ca.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Writer >= 0)
      ::close(Writer);
  }
  Done.get();
  EXPECT_EQ(C.LastError(), "TQuillot2.Authorize_v1: error setting certificate file: " + Ca + ": " +
                               GetParam().Why);
  EXPECT_EQ(C.LastErrorCode(), (TErrorCode{eoAuthorize_v1, ekTransport, 0, false}));
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_EQ(Fake.ConnectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CaFileNoFileTest,
    testing::Values(NoFileCase{"Fifo",
                               [](const std::string& Folder) {
                                 const std::string Path = Folder + "/roots.pem";
                                 ::mkfifo(Path.c_str(), 0600);
                                 return Path;
                               },
                               "not a regular file"},
                    NoFileCase{"Device",
                               [](const std::string&) { return std::string("/dev/null"); },
                               "not a regular file"},
                    NoFileCase{"Folder", [](const std::string& Folder) { return Folder; },
                               "not a regular file"},
                    NoFileCase{"Missing",
                               [](const std::string& Folder) { return Folder + "/missing.pem"; },
                               "No such file or directory"}),
    [](const auto& I) { return std::string(I.param.Name); });

// --- Sessions ----------------------------------------------------------------------------------

TEST_F(TlsSessionTest, LaterRequestsToTheSameHostResumeTheSession) {
  auto C = MakeClient(TestPki::Get().CaFile);
  ASSERT_TRUE(Send(*C, Url()));
  ASSERT_TRUE(Send(*C, Url()));
  Access::ResetHttp(*C);
  ASSERT_TRUE(Send(*C, Url()));
  // A GET (the media status request) as well.
  std::string Response;
  Access::Http(*C)->Get(Url(), Response);

  const std::vector<RawRequest> R = Fake.Requests();
  ASSERT_EQ(R.size(), 4u);
  EXPECT_FALSE(R[0].Resumed);
  for (std::size_t I = 1; I < R.size(); ++I)
    EXPECT_TRUE(R[I].Resumed) << I;
  EXPECT_EQ(R[3].TlsVersion, "TLSv1.3");
  EXPECT_EQ(Fake.ConnectionCount(), 4);
}

TEST_F(TlsSessionTest, AnotherClientNeverResumesTheFirstClientsSession) {
  auto A = MakeClient(TestPki::Get().CaFile);
  auto B = MakeClient(TestPki::Get().CaFile);
  ASSERT_TRUE(Send(*A, Url()));
  ASSERT_TRUE(Send(*B, Url()));
  EXPECT_FALSE(LastResumed());
  ASSERT_TRUE(Send(*B, Url()));
  EXPECT_TRUE(LastResumed()) << "B's own session";
}

TEST_F(TlsSessionTest, AnotherHostNameOfTheSameServerDoesNotResume) {
  // The fake's certificate names both 127.0.0.1 and localhost; the fake would resume the session
  // under either name, so only the client can keep them apart.
  auto C = MakeClient(TestPki::Get().CaFile);
  const std::string Localhost = "localhost:" + std::to_string(Fake.Port());
  ASSERT_TRUE(Send(*C, Url()));
  ASSERT_TRUE(Send(*C, Url(Localhost)));
  EXPECT_FALSE(LastResumed());
  ASSERT_TRUE(Send(*C, Url(Localhost)));
  EXPECT_TRUE(LastResumed());
  ASSERT_TRUE(Send(*C, Url()));
  EXPECT_TRUE(LastResumed()) << "each name keeps its own session";
}

// A connection whose verification failed: the handshake may have gone through (a certificate
// for another name is found out only after it), but its session is never offered again.
struct RefusedCase {
  const char* Name;
  FakeOptions::TCert Cert;
  std::size_t Handshakes;  // that the fake sees through: the client refuses the peer after them
  friend void PrintTo(const RefusedCase& C, std::ostream* Out) { *Out << C.Name; }
};
class RefusedPeerTest : public TlsSessionTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPeerTest, LeavesNoSessionBehind) {
  FakeService Bad(FakeOptions{GetParam().Cert, false});
  auto C = MakeClient(TestPki::Get().CaFile);
  EXPECT_FALSE(Send(*C, Url(Bad.Host())));
  EXPECT_FALSE(Send(*C, Url(Bad.Host())));
  // The client may give up on the peer before the fake's thread has noted the handshake.
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Bad.Handshakes().size() < GetParam().Handshakes &&
         std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::vector<bool> Handshakes = Bad.Handshakes();
  EXPECT_EQ(Handshakes.size(), GetParam().Handshakes);
  for (bool Resumed : Handshakes)
    EXPECT_FALSE(Resumed);
  EXPECT_EQ(Bad.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPeerTest,
    testing::Values(RefusedCase{"CertificateForAnotherName", FakeOptions::OtherName, 2},
                    RefusedCase{"UntrustedCertificate", FakeOptions::SelfSigned, 0}),
    [](const testing::TestParamInfo<RefusedCase>& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace quillot2
