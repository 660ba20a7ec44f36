/*
 * Starts a browser command on an address without waiting for it. BrowserCommands turns the BROWSER
 * value or the desktop fallback into argument lists, and OpenInBrowser tries them in order until
 * one starts. The process id, or the last error, travels in TBrowserLaunch to the caller, who
 * hands it to ReapBrowser later to collect the exit status.
 */
#include "SystemBrowser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace quillot2::cli {

namespace {

std::vector<std::string> SplitWords(const std::string& Command) {
  std::vector<std::string> Words;
  std::size_t Pos = 0;
  while (Pos < Command.size()) {
    // Runs of separators are skipped, so no word is empty. Quotes have no special meaning: a
    // quoted text with a blank is split too.
    const std::size_t Start = Command.find_first_not_of(" \t", Pos);
    if (Start == std::string::npos)
      break;
    std::size_t End = Command.find_first_of(" \t", Start);
    if (End == std::string::npos)
      End = Command.size();
    Words.push_back(Command.substr(Start, End - Start));
    Pos = End;
  }
  return Words;
}

// Replaces "%s" by Url and "%%" by "%"; tells whether a "%s" was there.
bool PutAddress(std::string& Word, const std::string& Url) {
  std::string Out;
  bool Put = false;
  for (std::size_t I = 0; I < Word.size(); ++I) {
    // A "%" before any other character, or at the end of the word, stays as it is. Url is not
    // scanned again, so a "%20" in it survives.
    if (Word[I] == '%' && I + 1 < Word.size() && (Word[I + 1] == 's' || Word[I + 1] == '%')) {
      if (Word[I + 1] == 's') {
        Out += Url;
        Put = true;
      } else {
        Out += '%';
      }
      ++I;
    } else {
      Out += Word[I];
    }
  }
  Word = std::move(Out);
  return Put;
}

}  // namespace

std::vector<std::vector<std::string>> BrowserCommands(const char* BrowserVar, bool HasDesktop,
                                                      const std::string& Url) {
  std::vector<std::vector<std::string>> Commands;
  if (BrowserVar && *BrowserVar) {
    const std::string Value = BrowserVar;
    std::size_t Start = 0;
    // After the last part Start becomes size + 1, which ends the loop. Empty parts, as in "a::b",
    // yield no words and are skipped.
    while (Start <= Value.size()) {
      std::size_t End = Value.find(':', Start);
      if (End == std::string::npos)
        End = Value.size();
      std::vector<std::string> Words = SplitWords(Value.substr(Start, End - Start));
      if (!Words.empty()) {
        bool Put = false;
        // Word 0 is the program and gets no replacement. PutAddress stands left of the || so that
        // it still runs on later words once an address was put.
        for (std::size_t I = 1; I < Words.size(); ++I)
          Put = PutAddress(Words[I], Url) || Put;
        if (!Put)
          Words.push_back(Url);
        Commands.push_back(std::move(Words));
      }
      Start = End + 1;
    }
  } else if (HasDesktop) {
    Commands.push_back({"xdg-open", Url});
  }
  return Commands;
}

TBrowserLaunch OpenInBrowser(const std::string& Url) {
  TBrowserLaunch Launch;
  const char* Display = std::getenv("DISPLAY");
  const char* Wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no desktop.
  const bool HasDesktop = (Display && *Display) || (Wayland && *Wayland);
  const auto Commands = BrowserCommands(std::getenv("BROWSER"), HasDesktop, Url);
  if (Commands.empty()) {
    Launch.Detail = "no desktop session and no BROWSER command";
    return Launch;
  }

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  if (posix_spawn_file_actions_init(&Actions) != 0) {
    Launch.Detail = "cannot prepare the browser command";
    return Launch;
  }
  if (posix_spawnattr_init(&Attr) != 0) {
    // Actions is already initialised here, so this early return has to release it.
    posix_spawn_file_actions_destroy(&Actions);
    Launch.Detail = "cannot prepare the browser command";
    return Launch;
  }
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&Actions, 2, 1);
  // Group 0 means a new group whose id is the child's own pid; it takes effect only through the
  // flag set next.
  posix_spawnattr_setpgroup(&Attr, 0);
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETPGROUP);

  for (const auto& Words : Commands) {
    std::vector<char*> Argv;
    // The pointers refer to strings in Commands, which must outlive the spawn call.
    for (const auto& W : Words)
      Argv.push_back(const_cast<char*>(W.c_str()));
    Argv.push_back(nullptr);
    pid_t Pid = -1;
    // The error number is the return value, not errno. The program is looked up in PATH when its
    // name has no slash.
    const int Rc = posix_spawnp(&Pid, Argv[0], &Actions, &Attr, Argv.data(), environ);
    if (Rc == 0) {
      Launch.Started = true;
      Launch.Pid = Pid;
      Launch.Detail = Words[0];
      break;
    }
    // Kept only if no later command starts; otherwise the next attempt overwrites it.
    Launch.Detail = Words[0] + ": " + std::strerror(Rc);
  }
  posix_spawnattr_destroy(&Attr);
  posix_spawn_file_actions_destroy(&Actions);
  return Launch;
}

// A command that is still running is left alone, and a later call can collect it.
void ReapBrowser(const TBrowserLaunch& Launch) {
  if (Launch.Started && Launch.Pid > 0) {
    int Status = 0;
    ::waitpid(Launch.Pid, &Status, WNOHANG);
  }
}

}  // namespace quillot2::cli
