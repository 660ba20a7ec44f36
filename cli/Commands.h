// tquillot2: the command-line front end over the component and the window program's token files.
#pragma once

namespace quillot2::cli {

// Exit statuses: the result was made; the service refused or the network (or a file) failed,
// with the reason on standard error; the command line or the set-up was wrong, with a usage line
// on standard error. A Ctrl-C while waiting ends the process as interrupted by that signal.
enum TExit { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Runs one command line; only the result goes to standard output.
int Run(int Argc, const char* const* Argv);

}  // namespace quillot2::cli
