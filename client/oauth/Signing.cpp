// OAuth 1.0a request signing with HMAC-SHA1 (RFC 5849 section 3.4) and the Authorization header
// that each of the three signed requests of API 1.1 sends.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "util/EncodingAppend.h"

namespace quillot2 {

namespace {

constexpr std::string_view kMethods[] = {"GET", "POST", "DELETE"};
constexpr std::string_view kSignatureMethod = "HMAC-SHA1";
constexpr std::string_view kOAuthVersion = "1.0";

}  // namespace

// Method: 0 = "GET", 1 = "POST", 2 = "DELETE"; Url: scheme, host and path, no query. Renews
// v1_Nonce and v1_TimeStamp and gives the signature percent-encoded, ready for oauth_signature;
// the empty text when it cannot be made. Never throws.
std::string TQuillot2::Signature_v1(int Method, const std::string& Url) {
  return Signature_v1(Method, Url, {});
}

// As above, with the query's parameters (decoded) among the signed ones: each pair encoded, all
// sorted by name, then by value (RFC 5849 section 3.4.1.3.2).
std::string TQuillot2::Signature_v1(int Method, const std::string& Url,
                                    const std::vector<std::pair<std::string, std::string>>& Query) {
  std::string Result;
  try {
    v1_Nonce = NonceSource ? NonceSource() : NewNonce();
    // Whole seconds, rounded down also before 1970.
    v1_TimeStamp = std::to_string(
        std::chrono::floor<std::chrono::seconds>(std::chrono::milliseconds(NowUtcMs())).count());

    // The rows stand in the byte order of their names, as the base string needs them sorted.
    std::string Params;
    Params.reserve(256 + v1_CallBack.size() +
                   3 * (v1_ConsumerKey.size() + v1_OAuthtoken.size() + v1_Status.size()) +
                   v1_Nonce.size() + v1_Verifier.size());
    AppendSignatureParam(Params, "oauth_callback", v1_CallBack);
    AppendSignatureParam(Params, "oauth_consumer_key", v1_ConsumerKey, /*Encode=*/true);
    AppendSignatureParam(Params, "oauth_nonce", v1_Nonce);
    AppendSignatureParam(Params, "oauth_signature_method", kSignatureMethod);
    AppendSignatureParam(Params, "oauth_timestamp", v1_TimeStamp);
    AppendSignatureParam(Params, "oauth_token", v1_OAuthtoken, /*Encode=*/true);
    AppendSignatureParam(Params, "oauth_verifier", v1_Verifier);
    AppendSignatureParam(Params, "oauth_version", kOAuthVersion);
    AppendSignatureParam(Params, "status", v1_Status, /*Encode=*/true);
    if (!Query.empty()) {
      // The OAuth rows are sorted already; the query's pairs are merged in.
      std::vector<std::pair<std::string, std::string>> Pairs;
      for (std::size_t Start = 0; Start < Params.size();) {
        std::size_t End = Params.find('&', Start);
        if (End == std::string::npos)
          End = Params.size();
        const std::string Pair = Params.substr(Start, End - Start);
        const std::size_t Eq = Pair.find('=');
        Pairs.emplace_back(Pair.substr(0, Eq), Pair.substr(Eq + 1));
        Start = End + 1;
      }
      for (const auto& [Name, Value] : Query)
        Pairs.emplace_back(UrlEncode(Name), UrlEncode(Value));
      std::sort(Pairs.begin(), Pairs.end());
      Params.clear();
      for (const auto& [Name, Value] : Pairs) {
        if (!Params.empty())
          Params += '&';
        Params += Name + "=" + Value;
      }
    }

    if (Method < 0 || Method >= static_cast<int>(std::size(kMethods)))
      return {};
    std::string Base;
    Base.reserve(kMethods[Method].size() + 2 + 3 * (Url.size() + Params.size()));
    Base += kMethods[Method];
    Base += '&';
    UrlEncodeAppend(Base, Url);
    Base += '&';
    UrlEncodeAppend(Base, Params);
    std::string Key;
    Key.reserve(1 + 3 * (v1_ConsumerKeySecret.size() + v1_OAuthtokenSecret.size()));
    UrlEncodeAppend(Key, v1_ConsumerKeySecret);
    Key += '&';
    UrlEncodeAppend(Key, v1_OAuthtokenSecret);
    const std::string Digest = HmacSha1Base64(Base, Key);
    if (Digest.empty())
      return {};
    Result.reserve(3 * Digest.size());
    UrlEncodeAppend(Result, Digest);
  } catch (...) {
    Result.clear();
  }
  return Result;
}

// The value of the Authorization header, "OAuth " and the entries of the request kind, from the
// nonce and timestamp that Signature_v1 just signed.
std::string TQuillot2::AuthorizationHeader_v1(TOAuthRequest Kind,
                                              const std::string& Signature) const {
  static constexpr std::string_view kScheme = "OAuth ";
  std::string List;
  List.reserve(kScheme.size() + 160 + v1_CallBack.size() + v1_ConsumerKey.size() + v1_Nonce.size() +
               Signature.size() + v1_TimeStamp.size() + 3 * v1_OAuthtoken.size());
  List += kScheme;
  const std::size_t Start = List.size();
  if (Kind == orRequestToken)
    AppendHeaderParam(List, Start, "oauth_callback", v1_CallBack);
  AppendHeaderParam(List, Start, "oauth_consumer_key", v1_ConsumerKey);
  AppendHeaderParam(List, Start, "oauth_nonce", v1_Nonce);
  AppendHeaderParam(List, Start, "oauth_signature", Signature);
  AppendHeaderParam(List, Start, "oauth_signature_method", kSignatureMethod);
  AppendHeaderParam(List, Start, "oauth_timestamp", v1_TimeStamp);
  if (Kind != orRequestToken)
    AppendHeaderParam(List, Start, "oauth_token", v1_OAuthtoken, /*Encode=*/true);
  AppendHeaderParam(List, Start, "oauth_version", kOAuthVersion);
  return List;
}

}  // namespace quillot2
