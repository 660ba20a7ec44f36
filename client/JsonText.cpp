#include "JsonText.h"
namespace quillot2 {
// stub
bool ParseJson(const std::string&, rapidjson::Document&) { return false; }
std::string JsonQuoteToken(const std::string&) { return {}; }
std::string JsonQuoteTweet(const std::string&) { return {}; }
std::string JsonWriteCompact(const rapidjson::Value&) { return {}; }
}  // namespace quillot2
