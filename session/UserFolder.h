// Where a front end keeps its token files and logs when the user names no folder: one folder per
// user, so a sign-in holds wherever the program is started. The command line's --dir (and a
// window program's folder option) names another one, "." sharing the files of the folder a
// program was started in.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace quillot2::session
