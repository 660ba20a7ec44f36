// The fixture of the HTTP client's tests: a loopback fake answering "ok" unless told otherwise,
// a work directory for the logs, and a client object run under the request discipline.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "http/HttpClient.h"

namespace quillot2::test {

inline constexpr const char* kForm = "application/x-www-form-urlencoded";

inline Answer Ok(const std::string& Body = "ok") {
  Answer A;
  A.Headers.emplace_back("Content-Type", "text/plain");
  A.Body = Body;
  return A;
}

class HttpTest : public testing::Test {
 protected:
  ScopedWorkDir Dir;
  FakeService Fake;
  TSslIo Ssl{&TestPki::Get().CaFile};

  void SetUp() override {
    Fake.Default([](const RawRequest&) { return Ok(); });
  }
  std::string Url(const std::string& Path) const { return "https://" + Fake.Host() + Path; }
  // Posts to a path whose answer takes a minute and runs Stop on another thread once the request
  // has come; the request must end in an EHttpError long before its answer.
  void StopSlowRequest(THttpClient& H, const std::function<void()>& Stop) {
    Answer Slow = Ok();
    Slow.Delay = std::chrono::seconds(60);
    Fake.Queue("/slow", Slow);
    std::thread Stopper([&] {
      for (int I = 0; I < 2000 && Fake.RequestCount() == 0; ++I)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Stop();
    });
    std::string Response;
    EXPECT_THROW(H.Post(Url("/slow"), "", Response), EHttpError);
    Stopper.join();
  }
  RawRequest Last() const {
    auto R = Fake.Requests();
    return R.empty() ? RawRequest{} : R.back();
  }

  // A client object whose CaFile is set after construction, as the hosts do, with its traffic
  // log open as an operation's first request opens it.
  static std::unique_ptr<TQuillot2> MakeClient() {
    auto C = std::make_unique<TQuillot2>();
    C->CaFile = TestPki::Get().CaFile;
    TQuillot2TestAccess::OpenTrafficLog(*C);
    return C;
  }

  // One request under the discipline that the request operations share: the failure goes to
  // "HttpError.log" with the operation's prefix and the HTTP client is made anew.
  static bool RunOperation(TQuillot2& C, const std::string& Url, std::string& Response) {
    try {
      TQuillot2TestAccess::Http(C)->Post(Url, "a=1", Response);
      return true;
    } catch (const std::exception& E) {
      TQuillot2TestAccess::LogHttpError(C, "TQuillot2.Authorize_v1: ", E.what());
      TQuillot2TestAccess::ResetHttp(C);
      return false;
    }
  }
};

}  // namespace quillot2::test
