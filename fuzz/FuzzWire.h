// For the readers that only see what came over the wire: one loopback fake of the service for the
// whole run, which answers the next request with the fuzz input as its body.
#pragma once

#include <cstdlib>
#include <string>

#include "FakeService.h"
#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"

namespace quillot2::fuzz {

inline test::FakeService& Fake() {
  static test::FakeService* const F = new test::FakeService;
  return *F;
}

// A client aimed at the fake, trusting its test CA.
inline TQuillot2* NewWiredClient() {
  auto* C = new TQuillot2;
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
