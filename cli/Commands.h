// tquillot2: the command-line front end over the component and the window program's token files.
#pragma once

#include <span>

namespace quillot2::cli {

// Exit statuses, for scripts to branch on (ExitStatuses() says each in words). A Ctrl-C, SIGTERM
// or SIGHUP while waiting ends the process as interrupted by that signal, which a shell reports
// as 128 + its number (130, 143, 129).
enum TExit {
  kExitOk = 0,         // the result was made
  kExitFailed = 1,     // the service refused, or the network or a file failed
  kExitUsage = 2,      // the command line or the set-up was wrong; nothing was changed
  kExitNotStored = 3,  // posted, but not all as asked: an alt text refused, a file not written
  kExitSignIn = 4,     // a sign-in is needed, or the service no longer takes the one stored
  kExitBusy = 5,       // another program held the folder for longer than --wait
};

struct TExitStatus {
  const char* Codes;  // "0", or "130, 143, 129"
  const char* Meaning;
};

// The exit statuses in words, one row each, for the help, the manual page and README's table.
std::span<const TExitStatus> ExitStatuses();

// Runs one command line; only the result goes to standard output.
int Run(int Argc, const char* const* Argv);

}  // namespace quillot2::cli
