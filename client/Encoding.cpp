#include "Encoding.h"
namespace quillot2 {
// stub
std::string UrlEncode(const std::string&) { return {}; }
std::string UrlEncodeUtf8(const std::string& T) { return UrlEncode(T); }
void AddHeaderParam(std::string&, const std::string&, const std::string&) {}
void AddSignatureParam(std::string&, const std::string&, const std::string&) {}
void AddQueryParam(std::string&, const std::string&, const std::string&) {}
std::string RandomString(int) { return {}; }
std::string NewNonce() { return {}; }
std::string HmacSha1Base64(const std::string&, const std::string&) { return {}; }
std::string CodeChallengeS256(const std::string&) { return {}; }
}  // namespace quillot2
