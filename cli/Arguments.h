// The command line of tquillot2: a command, its words and options, checked before anything is
// read or written.
#pragma once

#include <string>
#include <vector>

namespace quillot2::cli {

struct TArguments {
  std::string Command;             // "help", "status", "set", "login", "post"
  std::vector<std::string> Words;  // what follows the command ("v2", "consumer-key", the text)
  bool Help = false;               // --help / -h
  std::string Dir, ApiHost, UploadHost, WebHost, CaFile;
  bool HasScopes = false, HasRedirect = false, HasImage = false;
  std::string Scopes, Redirect, Image;
};

// The names "set" accepts, in the order the help lists them.
const std::vector<std::string>& SettingNames();

// Reads argv[1..]. Options may stand before or after the command, as "--name value" or
// "--name=value"; "--" ends the options (a tweet text may then begin with "-"). Gives "" and
// fills A, or the reason the command line is wrong (for a usage line on standard error). "--help"
// alone is the general help; no command at all is wrong.
std::string ParseArguments(int Argc, const char* const* Argv, TArguments& A);

}  // namespace quillot2::cli
