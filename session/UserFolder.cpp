/*
 * Settles which folder a front end works in and which account's folder inside it, keeping nothing
 * between calls: the environment is read anew each time. The Source set by ChooseUserFolder
 * travels with the path, and MakeChosenFolder reads it to tell whether it may create the folder.
 * ChooseAccount and AccountFolder do not check the name, so a caller must pass it through
 * CheckAccountName before AccountFolder joins it into a path. AccountNames applies that same check
 * to what it finds on disk.
 */
#include "UserFolder.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // errno is looked at only when stat failed. A missing folder (ENOENT) goes on to be made, while
  // a failure such as EACCES returns silently.
  if (::stat(Folder.Path.c_str(), &St) == 0 || errno != ENOENT)
    return;  // there (or unreachable, which entering it tells)
  fileutil::MakePrivateDir(Folder.Path);
}

std::string CheckAccountName(const std::string& Name) {
  auto Plain = [](char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
  };
  if (Name.empty())
    return "the account name is empty";
  if (Name.size() > kMaxAccountNameLength)
    return "the account name is longer than " + std::to_string(kMaxAccountNameLength) +
           " characters";
  if (!Plain(Name.front()))
    return "the account name '" + Name + "' must begin with a letter or a digit";
  for (char C : Name)
    if (!Plain(C) && C != '.' && C != '_' && C != '-')
      return "the account name may hold only letters, digits, '.', '_' and '-'";
  return {};
}

std::string ChooseAccount(const std::string& Given) {
  if (!Given.empty())
    return Given;
  if (const char* Env = std::getenv(kAccountVariable); Env && *Env)
    return Env;
  return {};
}

bool IsDefaultAccount(const std::string& Account) {
  return Account.empty() || Account == kDefaultAccountName;
}

std::string AccountFolder(const std::string& Folder, const std::string& Account) {
  if (IsDefaultAccount(Account))
    return Folder;
  return Folder + "/" + kAccountsFolderName + "/" + Account;
}

std::vector<std::string> AccountNames(const std::string& Folder) {
  std::vector<std::string> Names;
  const std::string Accounts = Folder + "/" + kAccountsFolderName;
  DIR* D = ::opendir(Accounts.c_str());
  if (!D)
    return Names;
  while (const dirent* E = ::readdir(D)) {
    const std::string Name = E->d_name;
    struct stat St {};
    // The name check already drops "." and "..", which begin with no letter or digit. A folder
    // "accounts/default" is left out because AccountFolder maps "default" to the folder itself and
    // could never reach it. lstat does not follow links, so a link to a folder is not listed.
    if (CheckAccountName(Name).empty() && !IsDefaultAccount(Name) &&
        ::lstat((Accounts + "/" + Name).c_str(), &St) == 0 && S_ISDIR(St.st_mode))
      Names.push_back(Name);
  }
  ::closedir(D);
  // readdir gives no fixed order, so the sort is what keeps the list stable.
  std::sort(Names.begin(), Names.end());
  return Names;
}

}  // namespace quillot2::session
