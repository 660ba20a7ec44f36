// The JSON texts this system writes itself (their escaping is its own) and a non-throwing reader.
#pragma once

#include <span>
#include <string>

#include <rapidjson/document.h>

// A sibling, named from this folder so that the installed headers find it as well.
#include "TokenMembers.h"

namespace quillot2 {

// Parses Text keeping member order, duplicate members and the value of numbers (integers that fit
// 64 bits exactly, others as the nearest double; JsonWriteCompact and TryGetJsonString give them
// back as read when read in their shortest form). Gives false (and leaves Doc unspecified) for
// text that is not valid JSON, not valid UTF-8 (a lone surrogate escape included) or nested deeper
// than 512; never throws. Raw control characters inside strings are read as if escaped, since
// JsonQuoteToken writes them so.
bool ParseJson(const std::string& Text, rapidjson::Document& Doc);

// Parses a service's answer as ParseJson does, but as strict JSON: a raw control character inside
// a string (or a NUL octet anywhere) makes the text invalid. Only our own token texts hold such
// characters; in an answer they serve no purpose but to confuse what reads or logs it.
bool ParseAnswerJson(const std::string& Text, rapidjson::Document& Doc);

// A JSON string literal with the token-text escapes: " \ / and \b \f \n \r \t; everything else,
// other control characters and non-ASCII included, unchanged.
std::string JsonQuoteToken(const std::string& Value);

// A token JSON text: {"name":"value",...} with the members of Members in their order, each holding
// the value of the same index in Values (both escaped as JsonQuoteToken does). Values holds one
// value per member.
std::string TokenJsonText(std::span<const TTokenMember> Members,
                          std::span<const std::string> Values);

// A JSON string literal with the tweet-body escapes: " \ and \b \t \n \f \r; other characters
// below U+0020 and U+0085, U+2028, U+2029 as \uXXXX (upper-case hex); the solidus unchanged.
std::string JsonQuoteTweet(const std::string& Value);

// The compact form of a parsed value: members in received order, numbers and literals as
// received, strings with the escapes " \ / \b \t \n \f \r and every other character unchanged.
std::string JsonWriteCompact(const rapidjson::Value& Value);

}  // namespace quillot2
