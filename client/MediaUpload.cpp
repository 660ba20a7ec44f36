#include "TQuillot2ClassUnit.h"
namespace quillot2 {
// stub
std::string TQuillot2::UploadImage(const std::string&) { return {}; }
}  // namespace quillot2
