// For the readers that only see what came over the wire: one loopback fake of the service for the
// whole run, which answers the next request with the fuzz input as its body.
//
// The fake and the clients wired to it last until the process ends, and then go before OpenSSL's
// own clean-up at exit (which the fake's set-up registers first, so it runs after ours): a thread
// of the fake still serving a connection at exit would otherwise end after that clean-up, and the
// state OpenSSL keeps for each thread (its random generators, its error queue) would stay behind,
// unfreed, which LeakSanitizer reports whenever the timing allows it
// (tests/FuzzWireExitTest.cpp).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

namespace quillot2::fuzz {

namespace detail {

// What ends at exit: the clients first (their connections to the fake close), then the fake,
// whose Stop() joins every thread it has.
struct TWired {
  test::FakeService* Fake = nullptr;
  std::vector<TQuillot2*> Clients;
};

inline TWired& Wired() {
  static TWired W;
  return W;
}

inline void EndAtExit() {
  TWired& W = Wired();
  for (TQuillot2* C : W.Clients)
    delete C;
  W.Clients.clear();
  delete W.Fake;
  W.Fake = nullptr;
}

}  // namespace detail

inline test::FakeService& Fake() {
  detail::TWired& W = detail::Wired();
  if (!W.Fake) {
    W.Fake = new test::FakeService;  // sets OpenSSL up, which registers its clean-up at exit
    std::atexit(detail::EndAtExit);  // so this one runs before it
  }
  return *W.Fake;
}

// A client aimed at the fake, trusting its test CA; it is deleted at exit.
inline TQuillot2* NewWiredClient() {
  Fake();  // before the client: its end at exit is registered after OpenSSL's clean-up
  auto* C = new TQuillot2;
  detail::Wired().Clients.push_back(C);
  C->ApiHost = C->UploadHost = C->WebHost = Fake().Host();
  C->CaFile = test::TestPki::Get().CaFile;
  TQuillot2TestAccess::ResetHttp(*C);
  return C;
}

// The next answer to Path: status 200, the given content type and body.
inline void AnswerNext(const std::string& Path, const std::string& ContentType,
                       const std::string& Body) {
  test::Answer A;
  A.Headers.emplace_back("Content-Type", ContentType);
  A.Body = Body;
  Fake().Queue(Path, A);
}

}  // namespace quillot2::fuzz
