#include "TQuillot2ClassUnit.h"
namespace quillot2 {
// stub
void TQuillot2::Authorize_v1() {}
void TQuillot2::GetAccessToken_v1(const std::string&) {}
}  // namespace quillot2
