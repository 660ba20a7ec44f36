// Percent-encoding, list builders, random texts and digests used by the OAuth requests.
// None of these routines throws; all may run on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillot2 {

// Percent-encodes the UTF-8 octets of Text: RFC 3986 unreserved characters stay, every other
// octet becomes "%" and two upper-case hexadecimal digits (a space is %20).
std::string UrlEncode(const std::string& Text);
// The same operation under the name the signing routine uses for the status text.
std::string UrlEncodeUtf8(const std::string& Text);

// Appends key="value" to a comma-separated Authorization header list (no blank after commas).
void AddHeaderParam(std::string& List, const std::string& Key, const std::string& Value);
// Appends key=value to an "&"-joined list; an empty value appends nothing.
void AddSignatureParam(std::string& List, const std::string& Key, const std::string& Value);
void AddQueryParam(std::string& List, const std::string& Key, const std::string& Value);

// Length characters drawn uniformly from letters and digits by a cryptographically secure source.
std::string RandomString(int Length);
// 32 characters drawn uniformly from digits and letters.
std::string NewNonce();

// RFC 4648 Base64 of Octets on one line, with "=" fill. May throw std::bad_alloc, and
// std::length_error for more than about 1.5 GB.
std::string Base64(std::string_view Octets);
// The URL-safe alphabet ("-" and "_" for "+" and "/") without fill (RFC 4648 section 5), as the
// PKCE challenge and the token files' protected values spell octets. May throw std::bad_alloc.
std::string Base64Url(std::string_view Octets);

// Base64 of HMAC-SHA1(Key, Data), 28 characters; the empty text when it cannot be made.
std::string HmacSha1Base64(const std::string& Data, const std::string& Key);
// BASE64URL(SHA-256(Verifier)) without fill, 43 characters (RFC 7636 S256).
std::string CodeChallengeS256(const std::string& Verifier);

}  // namespace quillot2
