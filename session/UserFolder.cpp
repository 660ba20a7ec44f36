#include "UserFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "FileUtil.h"

namespace quillot2::session {

std::string UserConfigDir() {
  const char* Xdg = std::getenv("XDG_CONFIG_HOME");
  if (Xdg && Xdg[0] == '/')
    return Xdg;
  const char* Home = std::getenv("HOME");
  std::string H = Home && *Home ? Home : "";
  if (H.empty()) {
    if (const passwd* Pw = ::getpwuid(::geteuid()); Pw && Pw->pw_dir)
      H = Pw->pw_dir;
  }
  if (H.empty())
    throw std::runtime_error("cannot find the configuration folder: no home folder");
  return H + "/.config";
}

TUserFolder ChooseUserFolder(const std::string& Given) {
  if (!Given.empty())
    return {Given, fsGiven};
  if (const char* Env = std::getenv(kUserFolderVariable); Env && *Env)
    return {Env, fsEnvironment};
  return {UserConfigDir() + "/" + kUserFolderName, fsDefault};
}

void MakeChosenFolder(const TUserFolder& Folder) {
  if (Folder.Source == fsGiven)
    return;
  struct stat St {};
  if (::stat(Folder.Path.c_str(), &St) == 0 || errno != ENOENT)
    return;  // there (or unreachable, which entering it tells)
  fileutil::MakePrivateDir(Folder.Path);
}

}  // namespace quillot2::session
