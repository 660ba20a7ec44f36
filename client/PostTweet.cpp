#include "TQuillot2ClassUnit.h"
namespace quillot2 {
// stub
void TQuillot2::PostTweet(const std::string&, const std::string&, TResultEvent) {}
std::string TQuillot2::DoPostTweet_v2(const std::string&, const std::string&) { return {}; }
void TQuillot2::RunPost(std::shared_ptr<TPostTask>) {}
void TQuillot2::StopPosting() {}
}  // namespace quillot2
