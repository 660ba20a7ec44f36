#include "TokenFileIntake.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "FileUtil.h"
#include "TokenFiles.h"
#include "token/JsonText.h"

namespace quillot2::session {

namespace {

// Renames FileName to its keeping name; gives that name.
std::string PutAside(const std::string& FileName) {
  const std::string Copy = KeepUnreadableCopy(FileName);
  // KeepCopy made a second name (a link): drop the first, so only the kept copy remains.
  if (::unlink(FileName.c_str()) != 0 && errno != ENOENT)
    throw std::runtime_error(fileutil::ErrorText("cannot put aside", FileName, errno));
  return Copy;
}

}  // namespace

TTokenFileIntake TakeInTokenFile(const std::string& FileName) {
  TTokenFileIntake Out;
  std::optional<std::string> Raw;
  try {
    Raw = fileutil::ReadSmallFile(FileName, kMaxTokenFileSize);
  } catch (const std::exception& E) {
    struct stat St {};
    if (::lstat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode) &&
        static_cast<std::size_t>(St.st_size) > kMaxTokenFileSize) {
      Out.Problem = "it is larger than 1 MiB";
      Out.KeptAs = PutAside(FileName);
      return Out;
    }
    // The messages of the file helpers name the path already.
    throw std::runtime_error(FileName + ": " + E.what());
  }
  if (!Raw)
    return Out;

  const std::string Text = Raw->compare(0, 3, "\xEF\xBB\xBF") == 0 ? Raw->substr(3) : *Raw;
  if (Text.empty()) {
    Out.Json = Text;
    return Out;
  }
  rapidjson::Document Doc;
  if (!ParseJson(Text, Doc)) {
    Out.Problem = "it is not valid JSON";
    Out.KeptAs = PutAside(FileName);
    return Out;
  }
  if (!Doc.IsObject())
    throw std::runtime_error(FileName + ": not a JSON object");

  Out.Json = LoadTokenFile(FileName);
  if (HoldsValuesNotTurnedBack(*Raw)) {
    Out.Problem =
        "its protected values cannot be turned back with this user's key (a file of another "
        "account, or a lost key)";
    Out.KeptAs = PutAside(FileName);
  }
  return Out;
}

}  // namespace quillot2::session
