// Tweets named by their addresses: what a user copies from the browser's address bar or the
// service's "copy link" (https://x.com/NAME/status/ID?s=20) stands wherever an id is asked.
#include <string>
#include <string_view>

#include "post/PostBody.h"
#include "post/PostRequest.h"

namespace quillot2 {

namespace {

bool StartsWithNoCase(std::string_view Text, std::string_view Head) {
  if (Text.size() < Head.size())
    return false;
  for (std::size_t I = 0; I < Head.size(); ++I) {
    char C = Text[I];
    if (C >= 'A' && C <= 'Z')
      C = static_cast<char>(C - 'A' + 'a');
    if (C != Head[I])
      return false;
  }
  return true;
}

// A handle as the service allows it: 1 to 15 letters, digits or "_".
bool IsHandle(std::string_view Name) {
  if (Name.empty() || Name.size() > 15)
    return false;
  for (char C : Name)
    if (!((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_'))
      return false;
  return true;
}

}  // namespace

std::string TweetIdOf(const std::string& Text) {
  if (IsTweetId(Text))
    return Text;
  std::string_view Rest = Text;
  for (std::string_view Scheme : {"https://", "http://"})
    if (StartsWithNoCase(Rest, Scheme)) {
      Rest.remove_prefix(Scheme.size());
      break;
    }
  for (std::string_view Sub : {"www.", "mobile."})
    if (StartsWithNoCase(Rest, Sub)) {
      Rest.remove_prefix(Sub.size());
      break;
    }
  bool Host = false;
  for (std::string_view Name : {"x.com/", "twitter.com/"})
    if (StartsWithNoCase(Rest, Name)) {
      Rest.remove_prefix(Name.size());
      Host = true;
      break;
    }
  if (!Host)
    return {};
  // NAME/status/ID or i/web/status/ID.
  if (StartsWithNoCase(Rest, "i/web/status/")) {
    Rest.remove_prefix(13);
  } else {
    const std::size_t Slash = Rest.find('/');
    if (Slash == std::string_view::npos || !IsHandle(Rest.substr(0, Slash)))
      return {};
    Rest.remove_prefix(Slash + 1);
    if (!StartsWithNoCase(Rest, "status/"))
      return {};
    Rest.remove_prefix(7);
  }
  const std::size_t End = Rest.find_first_not_of("0123456789");
  const std::string Id(Rest.substr(0, End));
  // After the id: nothing, or a path ("/photo/1"), a query ("?s=20") or a fragment.
  if (End != std::string_view::npos && Rest[End] != '/' && Rest[End] != '?' && Rest[End] != '#')
    return {};
  return IsTweetId(Id) ? Id : std::string();
}

std::string TweetAddress(const std::string& Id) {
  return "https://x.com/i/web/status/" + Id;
}

}  // namespace quillot2
