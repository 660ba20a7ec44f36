// One test's world for the authorization flows: its own working folder (the client writes its
// logs there), the loopback fake with its authorization server, and a client aimed at them whose
// events are recorded in the order they fire.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeService.h"
#include "OAuthServer.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

namespace quillot2::test {

// What a host's event handler may throw: a std::exception, or anything else at all. Either fails
// the operation the same way; Message is what its error-log line says.
struct HandlerThrow {
  const char* Name;
  void (*Throw)();
  const char* Message;
};
inline const HandlerThrow kHandlerThrows[] = {
    {"StdException", [] { throw std::runtime_error("window closed"); }, "window closed"},
    {"Int", [] { throw 42; }, "Unknown error: an exception that is not a std::exception"},
    {"CString", [] { throw "window closed"; },
     "Unknown error: an exception that is not a std::exception"},
};

struct FlowHarness {
  // Declared in this order so that the client goes first and the folder last.
  ScopedWorkDir Dir;
  FakeService Fake;
  OAuthServer Server;
  std::unique_ptr<TQuillot2> C;
  std::vector<std::string> Events;
  std::vector<std::string> Jsons;  // what SetJsonEvent_v1 / SetJsonEvent_v2 handed over
  std::string ShownUrl;            // the last address given to BrowserFormShow

  explicit FlowHarness(OAuthServer::Config Config = OAuthServer::Config())
      : Server(Fake, std::move(Config)), C(std::make_unique<TQuillot2>()) {
    C->ApiHost = C->UploadHost = C->WebHost = Fake.Host();
    C->CaFile = TestPki::Get().CaFile;
    // The TLS handler takes the trusted roots when it is made.
    TQuillot2TestAccess::ResetHttp(*C);
    C->BrowserFormShow([this](const std::string& Url, const std::string& Hint) {
      ShownUrl = Url;
      Events.push_back("BrowserFormShow(" + Url + "|" + Hint + ")");
    });
    C->AuthStateChanged([this](TAuthState S, TAPIVersion V) {
      Events.push_back("AuthStateChanged(" + std::to_string(int(S)) + "," + std::to_string(int(V)) +
                       ")");
    });
    C->SetJsonEvent_v1([this](const std::string& Json) {
      Jsons.push_back(Json);
      Events.push_back("SetJsonEvent_v1");
    });
    C->SetJsonEvent_v2([this](const std::string& Json) {
      Jsons.push_back(Json);
      Events.push_back("SetJsonEvent_v2");
    });
  }

  // The lines of "HttpError.log", each without its CR LF.
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> Lines;
    const std::string Text = Dir.Read("HttpError.log");
    std::size_t Start = 0;
    while (Start < Text.size()) {
      std::size_t End = Text.find("\r\n", Start);
      if (End == std::string::npos)
        End = Text.size();
      Lines.push_back(Text.substr(Start, End - Start));
      Start = End + 2;
    }
    return Lines;
  }

  std::size_t RequestsTo(const std::string& Path) const {
    std::size_t N = 0;
    for (const auto& R : Fake.Requests())
      N += R.Path == Path;
    return N;
  }
};

}  // namespace quillot2::test
