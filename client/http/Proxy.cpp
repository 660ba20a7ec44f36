#include "http/Proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "http/CurlLibrary.h"
#include "http/HttpClient.h"
#include "util/Ascii.h"

namespace quillot2 {

namespace {

struct TUrlDeleter {
  void operator()(CURLU* U) const { CurlApi().url_cleanup(U); }
};
using TUrl = std::unique_ptr<CURLU, TUrlDeleter>;

// Part of a URL curl has read; "" when it has none.
std::string UrlPart(CURLU* U, CURLUPart What) {
  const TCurlApi& Curl = CurlApi();
  char* Text = nullptr;
  std::string Part;
  if (Curl.url_get(U, What, &Text, 0) == CURLUE_OK && Text)
    Part = Text;
  if (Text)
    Curl.free(Text);
  return Part;
}

// Url read by curl (schemes it does not speak included); null when it cannot be read.
TUrl ReadUrl(const std::string& Url) {
  const TCurlApi& Curl = CurlApi();
  TUrl U(Curl.url());
  if (!U ||
      Curl.url_set(U.get(), CURLUPART_URL, Url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return nullptr;
  return U;
}

const char* Variable(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value && *Value ? Value : nullptr;
}

bool IsBlank(char C) {
  return C == ' ' || C == '\t';
}

// Address within the network Pattern ("address" or "address/bits") of the same family, whose
// address takes Octets octets.
bool InNetwork(int Family, const unsigned char* Address, std::size_t Octets, std::string Pattern) {
  unsigned Bits = static_cast<unsigned>(Octets * 8);
  const std::size_t Slash = Pattern.find('/');
  if (Slash != std::string::npos) {
    // As curl reads it: the number's digits; none (or 0) means the whole address.
    const unsigned Given = static_cast<unsigned>(std::atoi(Pattern.c_str() + Slash + 1));
    if (Given > Bits)
      return false;
    if (Given != 0)
      Bits = Given;
    Pattern.resize(Slash);
  }
  unsigned char Net[16];
  if (::inet_pton(Family, Pattern.c_str(), Net) != 1)
    return false;
  const std::size_t Whole = Bits / 8;
  if (std::memcmp(Address, Net, Whole) != 0)
    return false;
  const unsigned Rest = Bits % 8;
  if (Rest == 0)
    return true;
  const unsigned Mask = (0xFFu << (8 - Rest)) & 0xFFu;
  return (Address[Whole] & Mask) == (Net[Whole] & Mask);
}

// Name on the list: the host itself, or a host under it.
bool NameMatches(std::string_view Name, std::string_view Token) {
  if (!Token.empty() && Token.back() == '.')
    Token.remove_suffix(1);
  if (!Token.empty() && Token.front() == '.')
    Token.remove_prefix(1);
  if (Token.size() == Name.size())
    return EqualsIgnoringAsciiCase(Token, Name);
  return Token.size() < Name.size() && Name[Name.size() - Token.size() - 1] == '.' &&
         EqualsIgnoringAsciiCase(Token, Name.substr(Name.size() - Token.size()));
}

constexpr std::string_view kProxySchemes[] = {"http", "socks5h", "socks5", "socks4a", "socks4"};

}  // namespace

TProxySettings ProxyFromEnvironment() {
  TProxySettings S;
  for (const char* Name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (const char* Value = Variable(Name)) {
      S.Proxy = Value;
      break;
    }
  for (const char* Name : {"no_proxy", "NO_PROXY"})
    if (const char* Value = std::getenv(Name)) {
      S.NoProxy = Value;
      break;
    }
  return S;
}

namespace {

// Where the user information of Address ends (its "@"), npos when it has none; Start receives
// where it begins (after the scheme's "://").
std::size_t UserInfoEnd(const std::string& Address, std::size_t& Start) {
  const std::size_t SchemeEnd = Address.find("://");
  Start = SchemeEnd == std::string::npos ? 0 : SchemeEnd + 3;
  const std::size_t End = std::min(Address.find_first_of("/?#", Start), Address.size());
  const std::size_t At = Address.rfind('@', End == 0 ? 0 : End - 1);
  return At == std::string::npos || At < Start ? std::string::npos : At;
}

}  // namespace

std::string MaskProxyAddress(const std::string& Address) {
  std::size_t Start = 0;
  const std::size_t At = UserInfoEnd(Address, Start);
  if (At == std::string::npos)
    return Address;
  return Address.substr(0, Start) + "***" + Address.substr(At);
}

bool ProxyHoldsPassword(const std::string& Address) {
  std::size_t Start = 0;
  const std::size_t At = UserInfoEnd(Address, Start);
  return At != std::string::npos && Address.find(':', Start) < At;
}

bool BypassesProxy(const std::string& Host, const std::string& NoProxy) {
  if (NoProxy.empty() || Host.empty())
    return false;
  if (NoProxy == "*")
    return true;
  std::string Name = Host;
  int Family = 0;
  unsigned char Address[16];
  if (Name.front() == '[') {
    const std::size_t Close = Name.find(']');
    if (Close == std::string::npos)
      return false;
    Name = Name.substr(1, Close - 1);
    if (::inet_pton(AF_INET6, Name.c_str(), Address) == 1)
      Family = AF_INET6;
  } else if (::inet_pton(AF_INET, Name.c_str(), Address) == 1) {
    Family = AF_INET;
  } else if (Name.back() == '.') {
    Name.pop_back();
  }
  std::size_t At = 0;
  while (At < NoProxy.size()) {
    while (At < NoProxy.size() && (IsBlank(NoProxy[At]) || NoProxy[At] == ','))
      ++At;
    std::size_t End = At;
    while (End < NoProxy.size() && !IsBlank(NoProxy[End]) && NoProxy[End] != ',')
      ++End;
    const std::string Token = NoProxy.substr(At, End - At);
    At = End;
    if (Token.empty())
      continue;
    const bool Match = Family == AF_INET    ? InNetwork(AF_INET, Address, 4, Token)
                       : Family == AF_INET6 ? InNetwork(AF_INET6, Address, 16, Token)
                                            : NameMatches(Name, Token);
    if (Match)
      return true;
  }
  return false;
}

std::string ProxyFor(const std::string& Url, const std::string& Proxy, const std::string& NoProxy) {
  if (Proxy.empty())
    return {};
  const std::string Via = Proxy.find("://") == std::string::npos ? "http://" + Proxy : Proxy;
  const std::string Named = "the proxy address " + MaskProxyAddress(Via);
  const TUrl P = ReadUrl(Via);
  if (!P || UrlPart(P.get(), CURLUPART_HOST).empty())
    throw EHttpError(Named + " cannot be read: write it as http://host:port");
  const std::string Scheme = AsciiLower(UrlPart(P.get(), CURLUPART_SCHEME));
  bool Known = false;
  for (std::string_view S : kProxySchemes)
    Known = Known || S == Scheme;
  if (!Known)
    throw EHttpError(Named + " has the scheme " + Scheme +
                     ": only http:// and socks proxies (socks5h://, socks5://, socks4a://, "
                     "socks4://) are taken");
  const TUrl U = ReadUrl(Url);
  if (U && BypassesProxy(UrlPart(U.get(), CURLUPART_HOST), NoProxy))
    return {};
  return Via;
}

std::string ProxyFailure(const std::string& Message, const std::string& Via) {
  std::string Text = Message;
  const std::string Masked = MaskProxyAddress(Via);
  // The user information as it stands in Via, should libcurl's words quote it.
  const std::size_t Start = Masked.find("***");
  const std::string Secret =
      Masked == Via ? std::string() : Via.substr(Start, Via.size() + 3 - Masked.size());
  if (!Secret.empty())
    for (std::size_t At = Text.find(Secret); At != std::string::npos;
         At = Text.find(Secret, At + 3))
      Text.replace(At, Secret.size(), "***");
  return Text + " (proxy " + Masked + ")";
}

void ApplyProxy(void* Easy, const std::string& Via) {
  const TCurlApi& Curl = CurlApi();
  CURL* C = static_cast<CURL*>(Easy);
  Curl.easy_setopt(C, CURLOPT_PROXY, Via.c_str());
  // Which hosts bypass the proxy was decided by ProxyFor, not by the environment.
  Curl.easy_setopt(C, CURLOPT_NOPROXY, "");
  Curl.easy_setopt(C, CURLOPT_HTTPPROXYTUNNEL, 1L);
  Curl.easy_setopt(C, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

}  // namespace quillot2
