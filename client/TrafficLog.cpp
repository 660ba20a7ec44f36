#include "TrafficLog.h"
namespace quillot2 {
// stub
struct TTrafficLog::TImpl {};
TTrafficLog::TTrafficLog(std::string) : FImpl(nullptr) {}
TTrafficLog::~TTrafficLog() {}
bool TTrafficLog::Activate() { return false; }
void TTrafficLog::Deactivate() {}
bool TTrafficLog::Active() const { return false; }
void TTrafficLog::ConnectionOpened() {}
void TTrafficLog::ConnectionClosed() {}
void TTrafficLog::DataSent(const std::string&) {}
void TTrafficLog::DataReceived(const std::string&) {}
}  // namespace quillot2
