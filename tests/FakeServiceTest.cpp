// The fake itself: it must answer a real TLS client as scripted and record what it was sent,
// or every test built on it proves nothing.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeService.h"

namespace quillot2::test {
namespace {

// libcurl may hand over one body in several pieces, so each is appended. Returning a count other
// than Size * N would make libcurl abort the transfer with a write error.
size_t Collect(char* Data, size_t Size, size_t N, void* Out) {
  static_cast<std::string*>(Out)->append(Data, Size * N);
  return Size * N;
}

// A bare libcurl POST, independent of the component's own HTTP client.
CURLcode RawPost(const std::string& Url, const std::string& Body, std::string& Response,
                 long& Status, bool Verify = true) {
  CURL* C = curl_easy_init();
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  // This also turns the request into a POST. libcurl keeps the pointer without copying, so Body
  // must live until the transfer ends, and it takes the length up to the first NUL.
  curl_easy_setopt(C, CURLOPT_POSTFIELDS, Body.c_str());
  curl_easy_setopt(C, CURLOPT_CAINFO, TestPki::Get().CaFile.c_str());
  curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, Verify ? 1L : 0L);
  curl_easy_setopt(C, CURLOPT_PROXY, "");
  curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(C, CURLOPT_WRITEDATA, &Response);
  CURLcode Rc = curl_easy_perform(C);
  // Status is overwritten even after a failed transfer, with 0 when no response arrived.
  curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
  curl_easy_cleanup(C);
  return Rc;
}

TEST(FakeService, AnswersFromTheScriptAndRecordsTheRawRequest) {
  FakeService Fake;
  // The queued answer is used up by the first request; the second falls through to the handler set
  // by On.
  Fake.Queue("/a", Answer::Json("{\"first\":1}", 201));
  Fake.On("/a", [](const RawRequest& R) { return Answer::Form("echo=" + R.Body); });
  // The script is keyed by "/a" alone, so the query shows that matching ignores it while Target
  // keeps it.
  std::string Url = "https://" + Fake.Host() + "/a?x=1";
  std::string Out;
  long Status = 0;
  ASSERT_EQ(RawPost(Url, "k=v", Out, Status), CURLE_OK);
  EXPECT_EQ(Status, 201);
  EXPECT_EQ(Out, "{\"first\":1}");
  // Collect appends, so without this the second check would see both bodies joined.
  Out.clear();
  ASSERT_EQ(RawPost(Url, "second", Out, Status), CURLE_OK);
  EXPECT_EQ(Status, 200);
  EXPECT_EQ(Out, "echo=second");

  auto Reqs = Fake.Requests();
  ASSERT_EQ(Reqs.size(), 2u);
  EXPECT_EQ(Reqs[0].Method, "POST");
  EXPECT_EQ(Reqs[0].Target, "/a?x=1");
  EXPECT_EQ(Reqs[0].Path, "/a");
  EXPECT_EQ(Reqs[0].Body, "k=v");
  EXPECT_EQ(Reqs[0].Header("content-length"), "3");
  EXPECT_EQ(Reqs[0].HeaderCount("Host"), 1);
  // Searching backwards from position 0 can match only there, which makes this a prefix test; the
  // minor HTTP version stays open.
  EXPECT_EQ(Reqs[0].RequestLine.rfind("POST /a?x=1 HTTP/1.", 0), 0u);
  EXPECT_NE(Reqs[0].Raw.find("\r\n\r\nk=v"), std::string::npos);
  // Each RawPost has its own handle, and cleanup closes that handle's connections, so two requests
  // mean two connections.
  EXPECT_EQ(Fake.ConnectionCount(), 2);
}

TEST(FakeService, UnscriptedPathIs404AndSelfSignedIsRejected) {
  FakeService Fake;
  std::string Out;
  long Status = 0;
  // An error status is still a completed transfer for libcurl unless CURLOPT_FAILONERROR is set,
  // hence CURLE_OK beside the 404.
  ASSERT_EQ(RawPost("https://" + Fake.Host() + "/none", "", Out, Status), CURLE_OK);
  EXPECT_EQ(Status, 404);

  FakeService Self(FakeOptions{FakeOptions::SelfSigned, false});
  // Verify keeps its default of true here; with verification off, the handshake would not show the
  // rejection.
  EXPECT_NE(RawPost("https://" + Self.Host() + "/", "", Out, Status), CURLE_OK);
}

TEST(FakeService, StopsPromptlyWhileAnAnswerIsDelayed) {
  // The destructor must not wait out a long scripted delay.
  auto Fake = std::make_unique<FakeService>();
  Answer Slow;
  Slow.Delay = std::chrono::minutes(5);
  Fake->Queue("/slow", Slow);
  CURL* C = curl_easy_init();
  std::string Url = "https://" + Fake->Host() + "/slow";
  curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(C, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(C, CURLOPT_CAINFO, TestPki::Get().CaFile.c_str());
  curl_easy_setopt(C, CURLOPT_PROXY, "");
  curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, 500L);
  // The client gives up after 500 ms of the five minutes, which leaves the fake still holding the
  // answer when it is destroyed below.
  EXPECT_EQ(curl_easy_perform(C), CURLE_OPERATION_TIMEDOUT);
  curl_easy_cleanup(C);
  EXPECT_EQ(Fake->RequestCount(), 1u);
  Fake.reset();  // returns although the answer is still minutes away
}

// Three POSTs through one kept libcurl handle, the way libcurl's own session cache and connection
// pool serve them; FreshConnections asks for a connection a request.
void ThreePostsOnOneHandle(const std::string& Url, bool FreshConnections) {
  CURL* C = curl_easy_init();
  std::string Out;
  for (int I = 0; I < 3; ++I) {
    curl_easy_setopt(C, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(C, CURLOPT_POSTFIELDS, "x");
    curl_easy_setopt(C, CURLOPT_CAINFO, TestPki::Get().CaFile.c_str());
    curl_easy_setopt(C, CURLOPT_PROXY, "");
    // Pins both the lowest and highest version to TLS 1.2, where the session is handed over during
    // the handshake. TLS 1.3 sends tickets afterwards, so a short connection could end before
    // libcurl has read one.
    curl_easy_setopt(C, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                         static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    // Closes the connection after each transfer, but the session cache stays with the handle, so
    // the next handshake can still resume.
    curl_easy_setopt(C, CURLOPT_FORBID_REUSE, FreshConnections ? 1L : 0L);
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &Out);
    EXPECT_EQ(curl_easy_perform(C), CURLE_OK);
  }
  curl_easy_cleanup(C);
}

TEST(FakeService, ResumesTheSessionsItGaveOutAndReportsIt) {
  FakeService Fake;
  ThreePostsOnOneHandle("https://" + Fake.Host() + "/a", true);
  EXPECT_EQ(Fake.ConnectionCount(), 3);
  // Only the first handshake is full; the next two reuse its session.
  EXPECT_EQ(Fake.Handshakes(), (std::vector<bool>{false, true, true}));
  const auto Reqs = Fake.Requests();
  ASSERT_EQ(Reqs.size(), 3u);
  EXPECT_FALSE(Reqs[0].Resumed);
  EXPECT_TRUE(Reqs[2].Resumed);
}

TEST(FakeService, KeepAliveServesTheRequestsOfAConnectionInTurn) {
  FakeService Fake(FakeOptions{FakeOptions::Good, false, true});
  ThreePostsOnOneHandle("https://" + Fake.Host() + "/a", false);
  EXPECT_EQ(Fake.ConnectionCount(), 1);
  EXPECT_EQ(Fake.RequestCount(), 3u);
  // Handshakes are recorded by connection, not by request: three requests give one entry.
  EXPECT_EQ(Fake.Handshakes(), std::vector<bool>{false});
}

TEST(ScopedWorkDir, ChangesIntoAFreshFolderAndBack) {
  const std::string Before = std::filesystem::current_path().string();
  std::string Path;
  {
    ScopedWorkDir Dir;
    // Copied out because Dir is gone by the time the folder's removal is checked.
    Path = Dir.Path();
    EXPECT_EQ(std::filesystem::current_path().string(), Path);
    EXPECT_FALSE(Dir.Exists("x.txt"));
    { std::ofstream("x.txt") << "abc"; }
    // The stream above closes at the end of its own block, so its text is flushed before this
    // read.
    EXPECT_EQ(Dir.Read("x.txt"), "abc");
  }
  EXPECT_EQ(std::filesystem::current_path().string(), Before);
  EXPECT_FALSE(std::filesystem::exists(Path));
}

}  // namespace
}  // namespace quillot2::test
