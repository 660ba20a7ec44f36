// Bare libcurl as the benchmarks' baseline: the component's options and headers, one kept easy
// handle, and no traffic log (DigestMedia adds the one piece of work of the component's log that
// grows with the media: the SHA-256 of the file's octets). Two connection rules:
// - OwnConnection: the component's rule, a new connection a request (HTTP/1.0, the earlier one
//   closed first), with TLS sessions resumed from the handle's own cache and the trust store read
//   once into libcurl's CA cache (CaFile alone, no CA folder beside it);
// - KeepAlive: one HTTP/1.1 connection kept alive for every request, the floor that no client
//   with a connection a request can reach; NewConnection() starts another for the requests that
//   follow (a connection a post, as the component keeps one an operation).
#pragma once

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillot2::bench {

// The header lines the component sends with a body of ContentType.
inline std::vector<std::string> ComponentHeaders(const std::string& ContentType,
                                                 const std::string& AcceptEncoding,
                                                 const std::string& Authorization) {
  return {"Connection: keep-alive",
          ContentType.empty() ? "Content-Type:" : "Content-Type: " + ContentType,
          "Accept: */*",
          "Accept-Encoding: " + AcceptEncoding,
          "User-Agent: TQuillot v2.0",
          "Authorization: " + Authorization,
          "Expect:"};
}

class TBareCurl {
 public:
  enum TRule { OwnConnection, KeepAlive };

  TBareCurl(TRule Rule, std::string CaFile)
      : FRule(Rule), FCaFile(std::move(CaFile)), FEasy(curl_easy_init()) {}
  ~TBareCurl() {
    curl_easy_cleanup(FEasy);
    curl_slist_free_all(FHeaders);
    EVP_MD_CTX_free(FMd);
  }
  TBareCurl(const TBareCurl&) = delete;
  TBareCurl& operator=(const TBareCurl&) = delete;

  // The next request opens a new connection (KeepAlive), which the requests after it keep.
  void NewConnection() { FFresh = true; }

  // A POST of Body; gives the answer's body. Throws unless the answer is 2xx.
  std::string Post(const std::string& Url, const std::string& Body,
                   const std::vector<std::string>& Headers) {
    Prepare(Url, Headers);
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDS, Body.data());
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Body.size()));
    return Perform();
  }

  // From now on, PostStreamed takes the SHA-256 of the file's octets as it reads them, as the
  // component's traffic log does for the line that stands for them.
  void DigestMedia() {
    if (!FMd)
      FMd = EVP_MD_CTX_new();
  }
  // The digest of the file's octets of the last PostStreamed (DigestMedia).
  const std::string& MediaDigest() const { return FDigest; }

  // A POST whose body is Head, then Length octets of the file Path from Offset on, read as curl
  // asks for them, then Tail.
  std::string PostStreamed(const std::string& Url, const std::string& Head, const char* Path,
                           long Offset, std::size_t Length, const std::string& Tail,
                           const std::vector<std::string>& Headers) {
    TStream S{Head, Tail, std::fopen(Path, "rb"), Length, FMd};
    if (!S.File || std::fseek(S.File, Offset, SEEK_SET) != 0)
      throw std::runtime_error(std::string("cannot read ") + Path);
    if (FMd)
      EVP_DigestInit_ex(FMd, EVP_sha256(), nullptr);
    Prepare(Url, Headers);
    curl_easy_setopt(FEasy, CURLOPT_POST, 1L);
    curl_easy_setopt(FEasy, CURLOPT_READFUNCTION, Read);
    curl_easy_setopt(FEasy, CURLOPT_READDATA, &S);
    curl_easy_setopt(FEasy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(Head.size() + Length + Tail.size()));
    try {
      std::string Answer = Perform();
      std::fclose(S.File);
      if (FMd) {
        unsigned char D[EVP_MAX_MD_SIZE];
        unsigned int N = 0;
        EVP_DigestFinal_ex(FMd, D, &N);
        FDigest.assign(reinterpret_cast<const char*>(D), N);
      }
      return Answer;
    } catch (...) {
      std::fclose(S.File);
      throw;
    }
  }

 private:
  struct TStream {
    const std::string& Head;
    const std::string& Tail;
    std::FILE* File;
    std::size_t FileLeft;
    EVP_MD_CTX* Md;
    std::size_t HeadAt = 0, TailAt = 0;
  };

  static size_t Read(char* Out, size_t Size, size_t N, void* User) {
    auto* S = static_cast<TStream*>(User);
    const std::size_t Room = Size * N;
    if (S->HeadAt < S->Head.size()) {
      const std::size_t Take = std::min(Room, S->Head.size() - S->HeadAt);
      S->Head.copy(Out, Take, S->HeadAt);
      S->HeadAt += Take;
      return Take;
    }
    if (S->FileLeft > 0) {
      const std::size_t Got = std::fread(Out, 1, std::min(Room, S->FileLeft), S->File);
      if (Got == 0)
        return CURL_READFUNC_ABORT;
      if (S->Md)
        EVP_DigestUpdate(S->Md, Out, Got);
      S->FileLeft -= Got;
      return Got;
    }
    const std::size_t Take = std::min(Room, S->Tail.size() - S->TailAt);
    S->Tail.copy(Out, Take, S->TailAt);
    S->TailAt += Take;
    return Take;
  }

  static size_t Collect(char* Data, size_t Size, size_t N, void* User) {
    static_cast<std::string*>(User)->append(Data, Size * N);
    return Size * N;
  }

  void Prepare(const std::string& Url, const std::vector<std::string>& Headers) {
    curl_easy_reset(FEasy);
    curl_slist_free_all(FHeaders);
    FHeaders = nullptr;
    for (const std::string& L : Headers)
      FHeaders = curl_slist_append(FHeaders, L.c_str());
    curl_easy_setopt(FEasy, CURLOPT_URL, Url.c_str());
    curl_easy_setopt(FEasy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(FEasy, CURLOPT_PROXY, "");
    curl_easy_setopt(FEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(FEasy, CURLOPT_HTTPHEADER, FHeaders);
    curl_easy_setopt(FEasy, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
    curl_easy_setopt(FEasy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                         static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
    curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(FEasy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(FEasy, CURLOPT_CAINFO, FCaFile.c_str());
    curl_easy_setopt(FEasy, CURLOPT_CAPATH, nullptr);
    if (FRule == OwnConnection) {
      curl_easy_setopt(FEasy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
      curl_easy_setopt(FEasy, CURLOPT_FRESH_CONNECT, 1L);
      curl_easy_setopt(FEasy, CURLOPT_FORBID_REUSE, 1L);
    } else {
      curl_easy_setopt(FEasy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
      curl_easy_setopt(FEasy, CURLOPT_FRESH_CONNECT, FFresh ? 1L : 0L);
      FFresh = false;
    }
    FAnswer.clear();
    curl_easy_setopt(FEasy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(FEasy, CURLOPT_WRITEDATA, &FAnswer);
  }

  std::string Perform() {
    const CURLcode Rc = curl_easy_perform(FEasy);
    long Status = 0;
    curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &Status);
    if (Rc != CURLE_OK)
      throw std::runtime_error(curl_easy_strerror(Rc));
    if (Status < 200 || Status > 299)
      throw std::runtime_error("status " + std::to_string(Status));
    return FAnswer;
  }

  TRule FRule;
  bool FFresh = false;
  std::string FCaFile;
  CURL* FEasy;
  curl_slist* FHeaders = nullptr;
  std::string FAnswer;
  EVP_MD_CTX* FMd = nullptr;
  std::string FDigest;
};

}  // namespace quillot2::bench
