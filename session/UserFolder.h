// Where a front end keeps its token files and logs when the user names no folder: one folder per
// user, so a sign-in holds wherever the program is started. The command line's --dir (and a
// window program's folder option) names another one, "." sharing the files of the folder a
// program was started in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillot2::session {

// The environment variable that names the folder when no option does.
inline constexpr char kUserFolderVariable[] = "TQUILLOT2_DIR";

// The folder's name inside the user's configuration folder.
inline constexpr char kUserFolderName[] = "tquillot2";

// How the folder was chosen.
enum TFolderSource : std::uint8_t {
  fsGiven,        // by an option of the command line
  fsEnvironment,  // by TQUILLOT2_DIR
  fsDefault,      // the per-user folder under the configuration folder
};

struct TUserFolder {
  std::string Path;
  TFolderSource Source = fsDefault;
};

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path (a relative one
// is invalid and ignored), else $HOME/.config, the home folder taken from the user database when
// HOME is empty. Throws std::runtime_error when no home folder can be found.
std::string UserConfigDir();

// The folder to work in: Given when not empty; else TQUILLOT2_DIR when set and not empty; else
// UserConfigDir() + "/tquillot2". Neither looks at nor makes the folder. Throws as UserConfigDir.
TUserFolder ChooseUserFolder(const std::string& Given);

// Makes a chosen folder that is missing, with mode 0700 and its missing parents likewise, when the
// program chose it (TQUILLOT2_DIR or the per-user folder): a folder the user names on the command
// line must exist, so that a mistyped name is told rather than made. A folder that exists is left
// as it is. Throws std::runtime_error when the folder cannot be made.
void MakeChosenFolder(const TUserFolder& Folder);

// Accounts: a person with several accounts keeps each one's keys, tokens and logs apart in a
// folder of its own inside the folder above, "accounts/NAME". The default account (no name, or
// "default") is the folder itself, as before there were accounts, so existing folders keep working.

// The environment variable that names the account when no option does.
inline constexpr char kAccountVariable[] = "TQUILLOT2_ACCOUNT";
// The name that stands for the folder itself, as the account list shows it.
inline constexpr char kDefaultAccountName[] = "default";
// The folder, inside the chosen one, that holds the named accounts.
inline constexpr char kAccountsFolderName[] = "accounts";
inline constexpr std::size_t kMaxAccountNameLength = 64;

// "" when Name may name an account: 1 to kMaxAccountNameLength ASCII letters, digits, ".", "_"
// and "-", beginning with a letter or a digit, so that it stays one plain folder name (no "/",
// "..", hidden or option-like names). Else why not, in the user's words.
std::string CheckAccountName(const std::string& Name);

// The account to work with: Given when not empty; else TQUILLOT2_ACCOUNT when set and not empty;
// else "" (the default account). Not checked.
std::string ChooseAccount(const std::string& Given);

// True for the default account: "" or kDefaultAccountName.
bool IsDefaultAccount(const std::string& Account);

// The folder of Account (checked) inside Folder: Folder itself for the default account, else
// Folder + "/accounts/" + Account. Neither looks at nor makes it.
std::string AccountFolder(const std::string& Folder, const std::string& Account);

// The named accounts kept in Folder: the folders under "accounts" whose names CheckAccountName
// takes, sorted. Nothing when there are none or the folder cannot be read.
std::vector<std::string> AccountNames(const std::string& Folder);

}  // namespace quillot2::session
