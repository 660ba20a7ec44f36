// The loopback fake's requests and answers as values: header look-up of a recorded request, the
// scripted answers' constructors, and the wire helpers of FakeMessages.h.
#include <zlib.h>

#include <cctype>
#include <map>
#include <stdexcept>
#include <string>

#include "FakeMessages.h"
#include "FakeService.h"

namespace quillot2::test {

namespace {

std::string Lower(std::string S) {
  for (char& C : S)
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

}  // namespace

std::string Trim(const std::string& S) {
  std::size_t B = S.find_first_not_of(" \t");
  if (B == std::string::npos)
    return {};
  std::size_t E = S.find_last_not_of(" \t");
  return S.substr(B, E - B + 1);
}

std::string ReasonFor(int Status) {
  static const std::map<int, std::string> kReasons = {
      {200, "OK"},
      {201, "Created"},
      {204, "No Content"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
  };
  auto It = kReasons.find(Status);
  return It == kReasons.end() ? "Status" : It->second;
}

std::string Compress(const std::string& Data, bool Gzip) {
  z_stream Z{};
  if (deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, Gzip ? 15 + 16 : 15, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 64, '\0');
  Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
  Z.avail_in = static_cast<uInt>(Data.size());
  Z.next_out = reinterpret_cast<Bytef*>(Out.data());
  Z.avail_out = static_cast<uInt>(Out.size());
  int Rc = deflate(&Z, Z_FINISH);
  Out.resize(Z.total_out);
  deflateEnd(&Z);
  if (Rc != Z_STREAM_END)
    throw std::runtime_error("deflate");
  return Out;
}

std::string RawRequest::Header(const std::string& Name) const {
  const std::string L = Lower(Name);
  for (const auto& [N, V] : Headers)
    if (Lower(N) == L)
      return V;
  return {};
}

bool RawRequest::HasHeader(const std::string& Name) const {
  return HeaderCount(Name) > 0;
}

int RawRequest::HeaderCount(const std::string& Name) const {
  const std::string L = Lower(Name);
  int N = 0;
  for (const auto& H : Headers)
    if (Lower(H.first) == L)
      ++N;
  return N;
}

Answer Answer::Json(const std::string& Body, int Status) {
  Answer A;
  A.Status = Status;
  A.Reason = ReasonFor(Status);
  A.Headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  A.Body = Body;
  return A;
}

Answer Answer::Form(const std::string& Body) {
  Answer A;
  A.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  A.Body = Body;
  return A;
}

Answer Answer::Trickle(const std::string& Body, std::chrono::milliseconds Every) {
  Answer A;
  A.Headers.emplace_back("Content-Type", "text/plain");
  A.Body = Body;
  A.ChunkSize = 1;
  A.ChunkPause = Every;
  return A;
}

Answer Answer::Redirect(const std::string& Location, int Status) {
  Answer A;
  A.Status = Status;
  A.Reason = ReasonFor(Status);
  A.Headers.emplace_back("Location", Location);
  return A;
}

}  // namespace quillot2::test
