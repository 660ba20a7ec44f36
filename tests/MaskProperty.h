// The property that ties what the client takes in and sends to the traffic log's masking: every
// credential a reader takes in from an answer, and every credential the client puts in a request,
// is masked in the record of it, however the records cut the text. An answer is masked as the log
// sees it: its body after the answer's head.
//
// Stated as non-interference: the masked output must not depend on the octets of a credential.
// The text is masked as it stands and again with every octet of each credential replaced by
// another (of the same kind where the request's form encoding would otherwise change the length);
// the two outputs must be equal. Unlike a search for the value in the output, this also holds a
// value that occurs elsewhere in the text in the clear (as a member name, in another member) to
// the only thing that counts: nothing of it comes through at its own place. A value that occurs
// nowhere else (and holds no '*', the mask's octet) is besides looked for in the output directly.
//
// Shared by the fuzz targets (fuzz/fuzz_answer_masking.cpp, fuzz/fuzz_request_masking.cpp) and
// the tests, which run the known bypasses through it.
#pragma once

#include <cctype>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TQuillot2ClassUnit.h"
#include "TestAccess.h"
#include "http/AnswerReaders.h"
#include "http/FormBody.h"
#include "log/TrafficLog.h"
#include "token/JsonText.h"
#include "token/TokenMembers.h"
#include "util/Encoding.h"
#include "util/TextDecoding.h"

namespace quillot2::test {

// Text cut into records at Cuts (ascending offsets; out of range ones are ignored), masked by one
// stream as the traffic log masks one direction of a connection.
inline std::string MaskedRecords(std::string_view Text, const std::vector<std::size_t>& Cuts) {
  TCredentialMask Mask;
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 8 + 16);
  std::size_t Start = 0;
  for (std::size_t Cut : Cuts) {
    if (Cut < Start || Cut > Text.size())
      continue;
    Mask.Feed(Text.substr(Start, Cut - Start), Out);
    Start = Cut;
  }
  Mask.Feed(Text.substr(Start), Out);
  return Out;
}

// Another octet in place of O: 'A', or 'B' for an 'A'.
inline char OtherOctet(char O) {
  return O == 'A' ? 'B' : 'A';
}

struct TTakenCredential {
  const char* Reader;
  TTextSpan Span;     // in the text given to the reader
  std::string Value;  // as the reader took it in
};

// What the readers take in as credentials from Text as the raw answer octets: the OAuth 1.0a
// token answer's two values (each counts: an access-token answer replaces the request token even
// without the other) and the OAuth 2.0 token answer's two tokens. The media answer has no secret
// member. The operations read the answer after its charset decoding (v1) or as response text
// (v2); both change only octets above 127, line breaks and a leading BOM, never an ASCII octet of
// a name or separator, so the readers' decisions on the raw octets are theirs on the text.
// Empty Broken when the readers' spans give back their values.
inline std::vector<TTakenCredential> CredentialsTakenIn(const std::string& Text,
                                                        std::string& Broken) {
  std::vector<TTakenCredential> Out;
  const TTokenAnswer_v1 V1 = ReadTokenAnswer_v1(Text);
  if (!V1.Malformed) {
    if (!V1.Token.empty())
      Out.push_back({"v1 oauth_token", V1.TokenAt, V1.Token});
    if (!V1.Secret.empty())
      Out.push_back({"v1 oauth_token_secret", V1.SecretAt, V1.Secret});
  }
  for (const TTakenCredential& C : Out)
    if (Text.compare(C.Span.At, C.Span.Size, C.Value) != 0)
      Broken = "the v1 reader's span does not hold its value";
  try {
    const TTokenAnswer_v2 V2 = ReadTokenAnswer_v2(Text);
    if (V2.Taken) {
      if (V2.HasAccess)
        Out.push_back({"v2 access_token", V2.AccessAt, V2.Access});
      if (V2.HasRefresh)
        Out.push_back({"v2 refresh_token", V2.RefreshAt, V2.Refresh});
    }
  } catch (const EInvalidCast&) {
  }
  for (const TTakenCredential& C : Out) {
    if (C.Reader[1] != '2')
      continue;
    // The span is the string as written: read as a JSON string it is the value.
    rapidjson::Document Doc;
    if (C.Span.At == std::string::npos ||
        !ParseJson("\"" + Text.substr(C.Span.At, C.Span.Size) + "\"", Doc) || !Doc.IsString() ||
        std::string(Doc.GetString(), Doc.GetStringLength()) != C.Value)
      Broken = "the v2 reader's span does not hold its value";
  }
  return Out;
}

inline std::size_t Occurrences(std::string_view Text, std::string_view Value) {
  std::size_t N = 0;
  for (std::size_t P = Text.find(Value); P != std::string_view::npos; P = Text.find(Value, P + 1))
    ++N;
  return N;
}

// The head of the answer that the body follows in the log's stream of received data.
inline constexpr std::string_view kAnswerHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";

// The answer's body Text after kAnswerHead, masked as the log masks what it receives, the body
// cut at Cuts (and from the head).
inline std::string MaskedAnswer(const std::string& Text, const std::vector<std::size_t>& Cuts) {
  std::vector<std::size_t> InStream = {kAnswerHead.size()};
  for (std::size_t Cut : Cuts)
    InStream.push_back(Cut + kAnswerHead.size());
  return MaskedRecords(std::string(kAnswerHead) + Text, InStream);
}

// Empty when the property holds for the answer Text cut at Cuts; otherwise what broke.
inline std::string AnswerMaskingBroken(const std::string& Text,
                                       const std::vector<std::size_t>& Cuts) {
  std::string Broken;
  const std::vector<TTakenCredential> Taken = CredentialsTakenIn(Text, Broken);
  if (!Broken.empty() || Taken.empty())
    return Broken;
  const std::string Masked = MaskedAnswer(Text, Cuts);
  const std::string Whole = MaskCredentials(std::string(kAnswerHead) + Text);
  std::string Other = Text;
  for (const TTakenCredential& C : Taken)
    for (std::size_t I = C.Span.At; I < C.Span.At + C.Span.Size; ++I)
      Other[I] = OtherOctet(Text[I]);
  if (MaskedAnswer(Other, Cuts) != Masked)
    return "a credential taken in shows through the traffic log's records";
  if (MaskCredentials(std::string(kAnswerHead) + Other) != Whole)
    return "a credential taken in shows through MaskCredentials";
  // A value that stands in the answer as it was taken (no JSON escape in it), occurs there once
  // and holds no octet of the mask must not be in the output at all. Also for the texts as the
  // operations read them: the v1 answer decoded by either charset it may declare, the v2 answer
  // as response text.
  std::vector<std::string> Values;
  for (const TTakenCredential& C : Taken)
    if (Text.compare(C.Span.At, C.Span.Size, C.Value) == 0)
      Values.push_back(C.Value);
  // Decoding changes the octets above 127 of a value: such a value may stand in the answer
  // elsewhere, in the clear, without being the credential; the raw reading above holds it.
  auto AddAscii = [&](const std::string& V) {
    if (!V.empty() && std::all_of(V.begin(), V.end(),
                                  [](char O) { return static_cast<unsigned char>(O) < 0x80; }))
      Values.push_back(V);
  };
  for (const std::string& Decoded :
       {DecodeBody(Text, "text/plain; charset=utf-8"), DecodeBody(Text, "text/plain")}) {
    const TTokenAnswer_v1 V1 = ReadTokenAnswer_v1(Decoded);
    if (!V1.Malformed) {
      AddAscii(V1.Token);
      AddAscii(V1.Secret);
    }
  }
  try {
    const std::string Read = ResponseText(&Text);
    const TTokenAnswer_v2 V2 = ReadTokenAnswer_v2(Read);
    if (V2.Taken && V2.HasAccess && Read.compare(V2.AccessAt.At, V2.AccessAt.Size, V2.Access) == 0)
      AddAscii(V2.Access);
    if (V2.Taken && V2.HasRefresh &&
        Read.compare(V2.RefreshAt.At, V2.RefreshAt.Size, V2.Refresh) == 0)
      AddAscii(V2.Refresh);
  } catch (const EInvalidCast&) {
  }
  for (const std::string& V : Values) {
    if (V.find('*') != std::string::npos || Occurrences(Text, V) != 1)
      continue;
    if (Masked.find(V) != std::string::npos || Whole.find(V) != std::string::npos)
      return "a credential taken in is in the masked output";
  }
  return {};
}

// --- Requests -------------------------------------------------------------------------------

// The credentials the client puts in its requests, and the values beside them.
struct TRequestCredentials {
  std::string ConsumerKey, ConsumerSecret;  // API 1.1 application
  std::string Token, TokenSecret;           // request or access token pair
  std::string Pin;
  std::string ClientId, ClientSecret;  // API 2.0 application
  std::string CodeVerifier, Code, RefreshToken, BearerToken;
  std::string RedirectUrl;
};

// The same credentials with every octet replaced by another of the same kind for the request's
// form encoding (a FormValue stop by another stop, another octet FormValue encodes by another
// such, an unreserved one by another unreserved, a line break by the other line break, an octet
// above 127 kept: the form body sends "?" for it), so that each form body keeps its length. The
// application's key and client id and the redirect URL are no secrets and stay.
inline TRequestCredentials OtherCredentials(TRequestCredentials C) {
  auto Other = [](std::string& S) {
    for (char& O : S) {
      const auto U = static_cast<unsigned char>(O);
      if (U >= 0x80)
        continue;
      // Line breaks stay line breaks: a header value with one is refused either way.
      if (O == '\r' || O == '\n')
        O = O == '\r' ? '\n' : '\r';
      else if (IsFormValueStop(U))
        O = O == '#' ? '"' : '#';
      else if (std::isalnum(U) || O == '-' || O == '.' || O == '_' || O == '~')
        O = OtherOctet(O);
      else
        // Percent-encoded in a form like the stops, without ending a value: "+", "/", "%", ...
        O = O == '!' ? '*' : '!';
    }
  };
  for (std::string* S : {&C.ConsumerSecret, &C.Token, &C.TokenSecret, &C.Pin, &C.ClientSecret,
                         &C.CodeVerifier, &C.Code, &C.RefreshToken, &C.BearerToken})
    Other(*S);
  return C;
}

// The record of one request as the HTTP client sends it: request line, headers, empty line, body.
// A header value with a line break is never sent (the HTTP client refuses such a request): the
// record is empty then. Built in one buffer: the fuzz target makes twelve of these a run.
using THeaderList = std::initializer_list<std::pair<std::string_view, std::string_view>>;
inline std::string RequestRecord(std::string_view Path, THeaderList Headers,
                                 std::string_view Body) {
  static constexpr std::string_view kHost = " HTTP/1.0\r\nHost: api.example\r\n";
  static constexpr std::string_view kLength = "Content-Length: ";
  static constexpr std::string_view kAgent = "\r\nUser-Agent: TQuillot v2.0\r\n\r\n";
  const std::string Length = std::to_string(Body.size());
  std::size_t Size =
      5 + Path.size() + kHost.size() + kLength.size() + Length.size() + kAgent.size() + Body.size();
  for (const auto& [Name, Value] : Headers) {
    if (Value.find_first_of("\r\n") != std::string_view::npos)
      return {};
    Size += Name.size() + Value.size() + 4;
  }
  std::string R;
  R.reserve(Size);
  R.append("POST ").append(Path).append(kHost);
  for (const auto& [Name, Value] : Headers)
    R.append(Name).append(": ").append(Value).append("\r\n");
  R.append(kLength).append(Length).append(kAgent).append(Body);
  return R;
}

// The client's six requests, in the order ClientRequest numbers them.
enum TClientRequest : std::size_t {
  crRequestToken,
  crAccessToken,
  crMediaUpload,
  crCodeExchange,
  crRefresh,
  crTweet,
  crCount
};
inline constexpr const char* kClientRequestNames[crCount] = {
    "request token", "access token", "media upload", "code exchange", "refresh", "tweet"};

// The record of the client's request Which with the credentials C, as the client builds it
// (signature and header of the OAuth 1.0a requests, Basic and Bearer headers, form bodies); the
// nonce and clock are fixed so that only the credentials differ between two calls.
inline std::string ClientRequest(const TRequestCredentials& C, TClientRequest Which) {
  static TQuillot2& Client = *new TQuillot2;
  Client.NonceSource = [] { return std::string("fixednonce"); };
  Client.ClockUtcMs = [] { return std::int64_t(1765843200123); };
  Client.v1_ConsumerKey = C.ConsumerKey;
  Client.v1_ConsumerKeySecret = C.ConsumerSecret;
  Client.v1_OAuthtoken = C.Token;
  Client.v1_OAuthtokenSecret = C.TokenSecret;
  Client.v1_CallBack = Which == crRequestToken ? "oob" : "";
  Client.v1_Verifier = Which == crAccessToken ? C.Pin : "";
  using Access = TQuillot2TestAccess;
  constexpr std::string_view Form = "application/x-www-form-urlencoded";
  switch (Which) {
    case crRequestToken: {
      const std::string Sig =
          Access::Signature_v1(Client, 1, "https://api.example/oauth/request_token");
      return RequestRecord(
          "/oauth/request_token",
          {{"Authorization", Access::RequestTokenHeader(Client, Sig)}, {"Content-Type", Form}},
          FormBody({}));
    }
    case crAccessToken: {
      const std::string Sig =
          Access::Signature_v1(Client, 1, "https://api.example/oauth/access_token");
      return RequestRecord(
          "/oauth/access_token",
          {{"Authorization", Access::AccessTokenHeader(Client, Sig)}, {"Content-Type", Form}},
          FormBody({"oauth_verifier=" + FormValue(C.Pin)}));
    }
    case crMediaUpload: {
      const std::string Sig =
          Access::Signature_v1(Client, 1, "https://upload.example/1.1/media/upload.json");
      return RequestRecord(
          "/1.1/media/upload.json",
          {{"Authorization", Access::MediaUploadHeader(Client, Sig)},
           {"Content-Type", "multipart/form-data; boundary=--------121625000000123"}},
          "----------121625000000123\r\nContent-Disposition: form-data; name=\"media\"; "
          "filename=\"a.png\"\r\n\r\nPNG\r\n----------121625000000123--\r\n");
    }
    case crCodeExchange:
      return RequestRecord(
          "/2/oauth2/token",
          {{"Content-Type", Form},
           {"Authorization", "Basic " + Base64(C.ClientId + ":" + C.ClientSecret)}},
          FormBody({"grant_type=authorization_code", "redirect_uri=" + UrlEncode(C.RedirectUrl),
                    "code_verifier=" + FormValue(C.CodeVerifier), "client_id=" + C.ClientId,
                    "code=" + FormValue(C.Code)}));
    case crRefresh:
      return RequestRecord(
          "/2/oauth2/token",
          {{"Content-Type", Form},
           {"Authorization", "Basic " + Base64(C.ClientId + ":" + C.ClientSecret)}},
          FormBody({"refresh_token=" + FormValue(C.RefreshToken), "grant_type=refresh_token",
                    "client_id=" + C.ClientId}));
    case crTweet:
    case crCount:
      break;
  }
  return RequestRecord("/2/tweets",
                       {{"Content-Type", "application/json; charset=utf-8"},
                        {"Authorization", "Bearer " + C.BearerToken}},
                       "{\"text\":\"hello\"}");
}

// Empty when no credential of C shows through the masked record of request Which (crCount: of
// every request), cut into records at Cuts; otherwise what broke.
inline std::string RequestMaskingBroken(const TRequestCredentials& C,
                                        const std::vector<std::size_t>& Cuts,
                                        TClientRequest Which = crCount) {
  const TRequestCredentials Other = OtherCredentials(C);
  for (std::size_t I = 0; I < crCount; ++I) {
    if (Which != crCount && I != Which)
      continue;
    const auto Kind = static_cast<TClientRequest>(I);
    const std::string Mine = ClientRequest(C, Kind);
    const std::string Others = ClientRequest(Other, Kind);
    if (Mine.empty() != Others.empty())
      return std::string("the ") + kClientRequestNames[I] + " request was refused for one set only";
    if (MaskedRecords(Mine, Cuts) != MaskedRecords(Others, Cuts))
      return std::string("a credential shows through the masked ") + kClientRequestNames[I] +
             " request";
  }
  return {};
}

}  // namespace quillot2::test
