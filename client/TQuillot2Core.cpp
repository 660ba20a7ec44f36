#include "TQuillot2ClassUnit.h"

#include "HttpClient.h"
#include "TrafficLog.h"

namespace quillot2 {
// stub: the foundation fills this file
TQuillot2::TQuillot2() {}
TQuillot2::~TQuillot2() {}
std::string TQuillot2::v1_Tokens() const { return {}; }
void TQuillot2::v1_Tokens(const std::string&) {}
std::string TQuillot2::v2_Tokens() const { return {}; }
void TQuillot2::v2_Tokens(const std::string&) {}
bool TryGetJsonString(const rapidjson::Value&, const std::string&, std::string&) { return false; }
std::int64_t TQuillot2::NowUtcMs() const { return 0; }
TDateTime TQuillot2::NowLocal() const { return 0; }
}  // namespace quillot2
