// Proxies: which proxy a request goes through, how its address shows in messages, and where a
// host finds the proxy the user set (the environment, as curl reads it).
//
// A request through a proxy still talks TLS to the service itself: the proxy only tunnels the
// connection (HTTP CONNECT, or SOCKS), so the service's certificate is verified as without one.
#pragma once

#include <string>

namespace quillot2 {

// The proxy settings a host found: the proxy's address ("" for none) and the hosts that bypass it
// (NO_PROXY's list).
struct TProxySettings {
  std::string Proxy;
  std::string NoProxy;
};

// The proxy of HTTPS requests as curl takes it from the environment: https_proxy, else
// HTTPS_PROXY, else all_proxy, else ALL_PROXY (the first one set and not empty); the bypass list
// from no_proxy, else NO_PROXY.
TProxySettings ProxyFromEnvironment();

// Address with its user information (a proxy's user name and password) masked, for a message or
// a log: "http://user:secret@proxy:3128" gives "http://***@proxy:3128". Other text is unchanged.
std::string MaskProxyAddress(const std::string& Address);

// True when Address carries a password in its user information ("http://user:secret@proxy:3128").
bool ProxyHoldsPassword(const std::string& Address);

// True when Host (a host name or address as a URL names it, IPv6 in brackets, without a port) is
// on NoProxy, by curl's rules: the list "*" takes every host; otherwise its names are separated by
// commas or blanks; a name takes the host itself and every host under it ("example.com" and
// ".example.com" take example.com and www.example.com, not www.anexample.com), in any letter case,
// trailing dots ignored; an address takes that address, or with "/bits" its network (CIDR).
bool BypassesProxy(const std::string& Host, const std::string& NoProxy);

// The proxy a request to Url goes through, in the form curl takes ("http://" added when no scheme
// is written): "" when Proxy is empty or the URL's host bypasses it. Throws EHttpError, with the
// address masked, when Proxy cannot be read or is no HTTP or SOCKS proxy.
std::string ProxyFor(const std::string& Url, const std::string& Proxy, const std::string& NoProxy);

// Message of a request through the proxy Via that failed before it reached the service: with any
// user information of Via masked in it, and the masked proxy named after it.
std::string ProxyFailure(const std::string& Message, const std::string& Via);

// Sets the proxy of the next connection of the curl easy handle Easy: Via ("" for none, and none
// taken from the environment by curl itself), tunnelled with CONNECT, the proxy's own answer
// kept from the header callback.
void ApplyProxy(void* Easy, const std::string& Via);

}  // namespace quillot2
