#include "HttpClient.h"
#include "TQuillot2ClassUnit.h"
#include "TrafficLog.h"
namespace quillot2 {
// stub
struct THttpClient::TImpl {};
THttpClient::THttpClient(const TSslIo&, TTrafficLog*) {}
THttpClient::~THttpClient() = default;
void THttpClient::Post(const std::string&, const std::string&, std::string&) { throw EHttpError("not built"); }
std::string THttpClient::PostFormText(const std::string&, const std::vector<std::string>&) { throw EHttpError("not built"); }
void THttpClient::PostForm(const std::string&, const std::vector<std::string>&, std::string&) { throw EHttpError("not built"); }
bool THttpClient::Connected() const { return false; }
void THttpClient::Disconnect() {}
void THttpClient::Abort() {}
std::string FormBody(const std::vector<std::string>&) { return {}; }
std::string ResponseText(const std::string*) { return {}; }
void TQuillot2::InitHttp() {}
void TQuillot2::ResetHttp() {}
void TQuillot2::LogHttpError(const char*, const std::string&) {}
}  // namespace quillot2
