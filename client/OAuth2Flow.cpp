#include "TQuillot2ClassUnit.h"
namespace quillot2 {
// stub
void TQuillot2::Authorize_v2() {}
std::string TQuillot2::AuthorizeUrl_v2() { return {}; }
void TQuillot2::BrowserUrlChanged(const std::string&, bool& DoCloseWebForm) { DoCloseWebForm = false; }
void TQuillot2::BrowserNavigate(const std::string&) {}
std::string TQuillot2::GetAccessToken_v2(const std::string&) { return {}; }
bool TQuillot2::ParseTokens_v2(std::string&) { return false; }
std::string TQuillot2::DoRefreshTokens_v2() { return {}; }
}  // namespace quillot2
