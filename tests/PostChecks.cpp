#include "PostChecks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "TestAccess.h"

namespace quillot2::test {

namespace {

std::string Encode(const std::string& Text) {
  static const char* Hex = "0123456789ABCDEF";
  std::string Out;
  for (unsigned char C : Text) {
    if (std::isalnum(C) || C == '-' || C == '.' || C == '_' || C == '~') {
      Out += static_cast<char>(C);
    } else {
      Out += '%';
      Out += Hex[C >> 4];
      Out += Hex[C & 15];
    }
  }
  return Out;
}

std::string Decode(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == '%' && I + 2 < Text.size() && std::isxdigit((unsigned char)Text[I + 1]) &&
        std::isxdigit((unsigned char)Text[I + 2])) {
      Out += static_cast<char>(std::stoi(Text.substr(I + 1, 2), nullptr, 16));
      I += 2;
    } else {
      Out += Text[I];
    }
  }
  return Out;
}

std::string HmacSha1Base64Here(const std::string& Data, const std::string& Key) {
  unsigned char Mac[EVP_MAX_MD_SIZE];
  unsigned int Len = 0;
  HMAC(EVP_sha1(), Key.data(), static_cast<int>(Key.size()),
       reinterpret_cast<const unsigned char*>(Data.data()), Data.size(), Mac, &Len);
  std::string B64(4 * ((Len + 2) / 3) + 1, '\0');
  const int N =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(B64.data()), Mac, static_cast<int>(Len));
  B64.resize(static_cast<std::size_t>(N));
  return B64;
}

}  // namespace

std::string CheckOAuth1(const RawRequest& Request, const std::string& ConsumerSecret,
                        const std::string& TokenSecret,
                        std::map<std::string, std::string>& Params) {
  Params.clear();
  const std::string Header = Request.Header("Authorization");
  if (Header.rfind("OAuth ", 0) != 0)
    return "no OAuth Authorization header: " + Header;
  std::vector<std::pair<std::string, std::string>> Pairs;
  std::size_t Pos = 6;
  while (Pos < Header.size()) {
    const std::size_t Eq = Header.find("=\"", Pos);
    if (Eq == std::string::npos)
      return "malformed header at " + Header.substr(Pos);
    const std::size_t End = Header.find('"', Eq + 2);
    if (End == std::string::npos)
      return "unterminated value in " + Header;
    const std::string Name = Header.substr(Pos, Eq - Pos);
    const std::string Value = Decode(Header.substr(Eq + 2, End - Eq - 2));
    if (Params.count(Name))
      return "parameter twice: " + Name;
    Params[Name] = Value;
    if (Name != "oauth_signature" && Name != "realm")
      Pairs.emplace_back(Encode(Name), Encode(Value));
    Pos = End + 1;
    if (Pos < Header.size()) {
      if (Header[Pos] != ',')
        return "expected a comma in " + Header;
      ++Pos;
    }
  }
  std::sort(Pairs.begin(), Pairs.end());
  std::string Normalized;
  for (const auto& [N, V] : Pairs) {
    if (!Normalized.empty())
      Normalized += '&';
    Normalized += N + "=" + V;
  }
  const std::string Uri = "https://" + Request.Header("Host") + Request.Path;
  const std::string Base = Request.Method + "&" + Encode(Uri) + "&" + Encode(Normalized);
  const std::string Expected =
      HmacSha1Base64Here(Base, Encode(ConsumerSecret) + "&" + Encode(TokenSecret));
  if (Params["oauth_signature"] != Expected)
    return "signature " + Params["oauth_signature"] + " != " + Expected + " over " + Base;
  return {};
}

std::string MultipartBody(const std::string& Boundary, const std::string& FileName,
                          const std::string& Octets) {
  return "--" + Boundary + "\r\n" + "Content-Disposition: form-data; name=\"media\"; filename=\"" +
         FileName + "\"\r\n" + "Content-Type: application/octet-stream\r\n" +
         "Content-Transfer-Encoding: binary\r\n" + "\r\n" + Octets + "\r\n" + "--" + Boundary +
         "--\r\n";
}

std::string MediaOctets(const std::string& Kind, std::size_t Size) {
  using namespace std::string_literals;
  std::string O = Kind == "png"    ? "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s
                  : Kind == "jpeg" ? "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s
                  : Kind == "gif"  ? "GIF89a\x01\0\x01\0\x80\0\0"s
                  : Kind == "webp" ? "RIFF\x24\0\0\0WEBPVP8 "s
                  : Kind == "bmp"  ? "BM\x3a\0\0\0\0\0\0\0\x36\0\0\0"s
                  : Kind == "mp4"  ? "\0\0\0\x20"
                                     "ftypisom\0\0\x02\0"s
                  : Kind == "mov"  ? "\0\0\0\x14"
                                     "ftypqt  \0\0\0\0"s
                                   : "plain text, no picture"s;
  O.reserve(Size);
  for (std::size_t I = O.size(); I < Size; ++I)
    O += static_cast<char>((I * 2654435761u) >> 11);
  O.resize(Size);
  return O;
}

std::string ExpectedBoundary(std::int64_t UtcMs) {
  const std::time_t Seconds = static_cast<std::time_t>(UtcMs / 1000);
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  char Text[40];
  std::snprintf(Text, sizeof Text, "--------%02d%02d%02d%02d%02d%02d%03d", Local.tm_mon + 1,
                Local.tm_mday, Local.tm_year % 100, Local.tm_hour, Local.tm_min, Local.tm_sec,
                static_cast<int>(UtcMs % 1000));
  return Text;
}

bool IsErrorLogLine(const std::string& Line, const std::string& Prefix) {
  const std::string Shape = "dddd-dd-dd dd:dd:dd - ";
  if (Line.size() < Shape.size() + Prefix.size() + 2)
    return false;
  for (std::size_t I = 0; I < Shape.size(); ++I) {
    const bool Digit = std::isdigit(static_cast<unsigned char>(Line[I])) != 0;
    if ((Shape[I] == 'd') != Digit || (Shape[I] != 'd' && Shape[I] != ':' && Line[I] != Shape[I]))
      return false;
  }
  return Line.compare(Shape.size(), Prefix.size(), Prefix) == 0 &&
         Line.compare(Line.size() - 2, 2, "\r\n") == 0;
}

std::size_t CountLines(const std::string& Text) {
  std::size_t N = 0;
  for (std::size_t P = Text.find("\r\n"); P != std::string::npos; P = Text.find("\r\n", P + 2))
    ++N;
  return N;
}

std::function<void(std::function<void()>)> MainQueue::Hook() {
  return [this](std::function<void()> Work) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      FQueue.push_back(std::move(Work));
      ++FQueued;
    }
    FCv.notify_all();
  };
}

bool MainQueue::PumpUntil(const std::function<bool()>& Done, std::chrono::seconds Limit) {
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  for (;;) {
    RunPending();
    if (Done())
      return true;
    std::unique_lock<std::mutex> Lock(FMutex);
    if (FCv.wait_until(
            Lock,
            std::min(Deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10)),
            [this] { return !FQueue.empty(); }))
      continue;
    if (std::chrono::steady_clock::now() >= Deadline)
      return false;
  }
}

bool MainQueue::WaitQueued(int Count, std::chrono::seconds Limit) {
  std::unique_lock<std::mutex> Lock(FMutex);
  return FCv.wait_for(Lock, Limit, [&] { return FQueued >= Count; });
}

int MainQueue::RunPending() {
  std::deque<std::function<void()>> Now;
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    Now.swap(FQueue);
  }
  int Ran = 0;
  for (auto& Work : Now) {
    Work();
    ++Ran;
  }
  return Ran;
}

void MainQueue::DropPending() {
  std::deque<std::function<void()>> Now;
  {
    std::lock_guard<std::mutex> Lock(FMutex);
    Now.swap(FQueue);
  }
}

void PostFixture::SetUp() {
  Client = std::make_unique<TQuillot2>();
  Client->CaFile = TestPki::Get().CaFile;
  Client->ApiHost = Client->UploadHost = Client->WebHost = Fake.Host();
  Client->ClockUtcMs = [this] { return NowUtc.load(); };
  // The HTTP client made by the constructor knew no CaFile yet.
  TQuillot2TestAccess::ResetHttp(*Client);
  Client->RunOnMainThread = Main.Hook();

  Client->v1_ConsumerKey = kConsumerKey;
  Client->v1_ConsumerKeySecret = kConsumerSecret;
  Client->v1_AccessToken = Client->v1_OAuthtoken = kToken;
  Client->v1_AccessTokenSecret = Client->v1_OAuthtokenSecret = kTokenSecret;
  Client->v1_AuthState = osAuthorized;

  Client->v2_ClientID = "client-id";
  Client->v2_ClientSecret = "client-secret";
  Client->v2_RefreshToken = kRefresh;
  Client->v2_BearerToken = kBearer;
  Client->v2_RefreshedAt = NowLocal();
  Client->v2_AuthState = osAuthorized;
}

std::int64_t PostFixture::NowLocal() {
  return TQuillot2TestAccess::NowLocal(*Client);
}

}  // namespace quillot2::test
