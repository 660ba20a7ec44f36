#include "TQuillot2ClassUnit.h"
namespace quillot2 {
// stub
std::string TQuillot2::Signature_v1(int, const std::string&) { return {}; }
std::string TQuillot2::AuthorizationHeader_v1(TOAuthRequest, const std::string&) const { return {}; }
}  // namespace quillot2
