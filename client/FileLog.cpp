#include "FileLog.h"
namespace quillot2 {
// stub
void AppendToFile(const std::string&, const std::string&) {}
void WriteFileWithBomAtomic(const std::string&, const std::string&) {}
std::string LocalTimeStamp() { return {}; }
}  // namespace quillot2
