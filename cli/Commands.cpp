// The dispatch of tquillot2's commands and the set-up they share.
#include "Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Arguments.h"
#include "CommandParts.h"
#include "Help.h"
#include "Interrupt.h"
#include "Output.h"
#include "TokenFolder.h"

namespace quillot2::cli {

namespace {

// A path given on the command line, made absolute before the working folder changes to --dir.
std::string Absolute(const std::string& Path) {
  if (Path.empty() || Path[0] == '/')
    return Path;
  char Buffer[4096];
  if (!::getcwd(Buffer, sizeof Buffer))
    return Path;
  return std::string(Buffer) + "/" + Path;
}

void Configure(TQuillot2& Client, const TArguments& A) {
  if (!A.ApiHost.empty())
    Client.ApiHost = A.ApiHost;
  if (!A.UploadHost.empty())
    Client.UploadHost = A.UploadHost;
  if (!A.WebHost.empty())
    Client.WebHost = A.WebHost;
  Client.CaFile = A.CaFile;
}

// A token file that could not be taken in was put aside; the command goes on.
void TellPutAside(const std::string& File, const session::TTokenFileIntake& In) {
  Say("tquillot2: " + File + " could not be read in full: " + In.Problem + "; it is kept as " +
      In.KeptAs +
      (In.Json ? "; going on with the values that could be read" : "; going on without it"));
}

int RunCommand(TArguments& A) {
  if (A.Command == "help") {
    std::fputs((A.Words.empty() ? GeneralHelp() : CommandHelp(A.Words[0])).c_str(), stdout);
    return kExitOk;
  }
  if (A.Help) {
    std::fputs(CommandHelp(A.Command).c_str(), stdout);
    return kExitOk;
  }

  // Paths of the command line are the caller's, relative to where it stands.
  if (!A.CaFile.empty()) {
    A.CaFile = Absolute(A.CaFile);
    const std::string Why = CheckReadableFile(A.CaFile, true);
    if (!Why.empty())
      return Usage("--ca-file: cannot read " + A.CaFile + ": " + Why, A.Command);
  }
  if (A.HasImage)
    A.Image = Absolute(A.Image);
  if (!A.Dir.empty() && ::chdir(A.Dir.c_str()) != 0)
    return Usage("--dir: cannot enter " + A.Dir + ": " + std::strerror(errno), A.Command);

  session::TTokenFolder Folder(TellPutAside);
  if (A.Command == "status")
    return Status(Folder);

  TInterruptWatch Watch;
  if (A.Command == "set")
    return Set(A.Words[0], Folder, Watch);

  if (A.Command == "login")
    return A.Words[0] == "v1" ? Login_v1(A, Folder, Watch) : Login_v2(A, Folder, Watch);
  return Post(A, Folder);
}

}  // namespace

std::string CheckReadableFile(const std::string& Path, bool NonEmpty) {
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return std::strerror(errno);
  struct stat St {};
  std::string Why;
  if (::fstat(Fd, &St) != 0)
    Why = std::strerror(errno);
  else if (!S_ISREG(St.st_mode))
    Why = "not a regular file";
  else if (NonEmpty && St.st_size == 0)
    Why = "the file is empty";
  ::close(Fd);
  return Why;
}

int FolderInUse() {
  return Fail(
      "the token files here are in use by TQuillot2Demo or another tquillot2; nothing "
      "changed");
}

// Made only once the command's checks passed, since a client writes its logs.
std::unique_ptr<TQuillot2> MakeClient(const TArguments& A, session::TTokenFolder& Folder) {
  auto Client = std::make_unique<TQuillot2>();
  Configure(*Client, A);
  Folder.GiveTo(*Client);
  return Client;
}

int FailWithLastError(const TQuillot2& Client, const std::string& Otherwise) {
  const std::string Last = Client.LastError();
  return Fail(Last.empty() ? Otherwise : Last + " (see HttpError.log)");
}

int Run(int Argc, const char* const* Argv) {
  TArguments A;
  const std::string Wrong = ParseArguments(Argc, Argv, A);
  if (!Wrong.empty()) {
    const bool Known =
        A.Command == "status" || A.Command == "set" || A.Command == "login" || A.Command == "post";
    return Usage(Wrong, Known ? A.Command : std::string());
  }
  try {
    return RunCommand(A);
  } catch (const std::exception& E) {
    return Fail(E.what());
  }
}

}  // namespace quillot2::cli
