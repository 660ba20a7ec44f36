// Opening an address in the user's browser: the command named by the BROWSER environment variable
// (the common convention), otherwise xdg-open when a desktop session is there. The command runs
// without a shell, so the address reaches it as one argument and is never interpreted.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillot2::cli {

struct TBrowserLaunch {
  bool Started = false;
  pid_t Pid = -1;
  // What was started ("xdg-open"), or why nothing was.
  std::string Detail;
};

// The argument lists to try for Url, in order. BrowserVar: the value of BROWSER (nullptr when
// unset): commands separated by ":", each split at spaces into words; "%s" in a word stands for
// the address ("%%" for "%"), and without one the address is the last argument. Unset or empty:
// xdg-open when HasDesktop, otherwise nothing.
std::vector<std::vector<std::string>> BrowserCommands(const char* BrowserVar, bool HasDesktop,
                                                      const std::string& Url);

// Starts the first command of BrowserCommands (for this process's environment) that can be
// started, in a process group of its own (a Ctrl-C here does not reach the browser), with
// standard input from /dev/null and its standard output sent to standard error, so nothing of it
// mixes with this program's result. Does not wait for it. Never throws.
TBrowserLaunch OpenInBrowser(const std::string& Url);

// Collects the browser command's exit when it has ended; does not wait.
void ReapBrowser(const TBrowserLaunch& Launch);

}  // namespace quillot2::cli
