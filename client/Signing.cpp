// OAuth 1.0a request signing with HMAC-SHA1 (RFC 5849 section 3.4) and the Authorization header
// that each of the three signed requests of API 1.1 sends.
#include "TQuillot2ClassUnit.h"

namespace quillot2 {

namespace {

constexpr const char* kMethods[] = {"GET", "POST"};
constexpr const char* kSignatureMethod = "HMAC-SHA1";
constexpr const char* kOAuthVersion = "1.0";

std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
  return A / B - ((A % B != 0) && ((A < 0) != (B < 0)));
}

}  // namespace

// Method: 0 = "GET", 1 = "POST"; Url: scheme, host and path, no query. Renews v1_Nonce and
// v1_TimeStamp and gives the signature percent-encoded, ready for oauth_signature; the empty text
// when it cannot be made. Never throws.
std::string TQuillot2::Signature_v1(int Method, const std::string& Url) {
  std::string Result;
  try {
    v1_Nonce = NonceSource ? NonceSource() : NewNonce();
    v1_TimeStamp = std::to_string(FloorDiv(NowUtcMs(), 1000));

    // The rows stand in the byte order of their names, as the base string needs them sorted.
    std::string Params;
    AddSignatureParam(Params, "oauth_callback", v1_CallBack);
    AddSignatureParam(Params, "oauth_consumer_key", UrlEncode(v1_ConsumerKey));
    AddSignatureParam(Params, "oauth_nonce", v1_Nonce);
    AddSignatureParam(Params, "oauth_signature_method", kSignatureMethod);
    AddSignatureParam(Params, "oauth_timestamp", v1_TimeStamp);
    AddSignatureParam(Params, "oauth_token", UrlEncode(v1_OAuthtoken));
    AddSignatureParam(Params, "oauth_verifier", v1_Verifier);
    AddSignatureParam(Params, "oauth_version", kOAuthVersion);
    AddSignatureParam(Params, "status", UrlEncodeUtf8(v1_Status));

    if (Method < 0 || Method > 1)
      return {};
    const std::string Base =
        std::string(kMethods[Method]) + "&" + UrlEncode(Url) + "&" + UrlEncode(Params);
    const std::string Key = UrlEncode(v1_ConsumerKeySecret) + "&" + UrlEncode(v1_OAuthtokenSecret);
    const std::string Digest = HmacSha1Base64(Base, Key);
    if (Digest.empty())
      return {};
    Result = UrlEncode(Digest);
  } catch (...) {
    Result.clear();
  }
  return Result;
}

// The value of the Authorization header, "OAuth " and the entries of the request kind, from the
// nonce and timestamp that Signature_v1 just signed.
std::string TQuillot2::AuthorizationHeader_v1(TOAuthRequest Kind,
                                              const std::string& Signature) const {
  std::string List;
  if (Kind == orRequestToken)
    AddHeaderParam(List, "oauth_callback", v1_CallBack);
  AddHeaderParam(List, "oauth_consumer_key", v1_ConsumerKey);
  AddHeaderParam(List, "oauth_nonce", v1_Nonce);
  AddHeaderParam(List, "oauth_signature", Signature);
  AddHeaderParam(List, "oauth_signature_method", kSignatureMethod);
  AddHeaderParam(List, "oauth_timestamp", v1_TimeStamp);
  if (Kind != orRequestToken)
    AddHeaderParam(List, "oauth_token", UrlEncode(v1_OAuthtoken));
  AddHeaderParam(List, "oauth_version", kOAuthVersion);
  return "OAuth " + List;
}

}  // namespace quillot2
