// The dispatch of tquillot2's commands and the set-up they share.
#include "Commands.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Arguments.h"
#include "CommandParts.h"
#include "Docs.h"
#include "FileUtil.h"
#include "Help.h"
#include "Interrupt.h"
#include "Messages.h"
#include "Output.h"
#include "TokenFolder.h"
#include "UserFolder.h"
#include "http/Proxy.h"
#include "util/LogFile.h"
#include "util/RegularFile.h"

namespace quillot2::cli {

namespace {

// The working folder's absolute path; "" when it cannot be told.
std::string WorkingFolder() {
  char Buffer[4096];
  return ::getcwd(Buffer, sizeof Buffer) ? std::string(Buffer) : std::string();
}

// A path given on the command line, made absolute before the working folder changes to the
// token folder.
std::string Absolute(const std::string& Path) {
  const std::string Here = Path.empty() || Path[0] == '/' ? std::string() : WorkingFolder();
  return Here.empty() ? Path : Here + "/" + Path;
}

void Configure(TQuillot2& Client, const TArguments& A) {
  if (!A.ApiHost.empty())
    Client.ApiHost = A.ApiHost;
  if (!A.UploadHost.empty())
    Client.UploadHost = A.UploadHost;
  if (!A.WebHost.empty())
    Client.WebHost = A.WebHost;
  Client.CaFile = A.CaFile;
  Client.RequestTimeoutSeconds = A.TimeoutSeconds;
  // The proxy the user set for every program, unless --proxy names one (or none with ""); NO_PROXY
  // holds for both.
  const TProxySettings Environment = ProxyFromEnvironment();
  Client.Proxy = A.HasProxy ? A.Proxy : Environment.Proxy;
  Client.NoProxy = Environment.NoProxy;
}

// A token file that could not be taken in was put aside; the command goes on.
void TellPutAside(const std::string& File, const session::TTokenFileIntake& In) {
  Say("tquillot2: " + File + " could not be read in full: " + In.Problem + "; it is kept as " +
      In.KeptAs +
      (In.Json ? "; going on with the values that could be read" : "; going on without it"));
}

// Enters the folder of the account the command works with (--account, TQUILLOT2_ACCOUNT, else
// the folder's own) inside the working folder Top. A named account's folder is made (0700) by the
// commands that set one up (Make); the others tell that there is none. Gives kExitOk and the
// account folder's absolute path in Path, or the status of the failure told.
int EnterAccount(const TArguments& A, const std::string& Top, bool Make, std::string& Path) {
  const std::string Account = session::ChooseAccount(A.Account);
  if (session::IsDefaultAccount(Account))
    return kExitOk;
  const std::string From =
      A.Account.empty() ? std::string(session::kAccountVariable) : std::string("--account");
  if (const std::string Why = session::CheckAccountName(Account); !Why.empty())
    return Usage(From + ": " + Printable(Why), A.Command);
  const std::string Folder = session::AccountFolder(Top, Account);
  if (Make) {
    try {
      session::fileutil::MakePrivateDir(Folder);
    } catch (const std::exception& E) {
      return Fail(std::string(E.what()) + "; nothing was changed");
    }
  }
  if (::chdir(Folder.c_str()) != 0) {
    const int Error = errno;
    if (Error == ENOENT)
      return Usage("there is no account '" + Account + "' in " + Printable(Top) +
                       ": tquillot2 accounts lists them; tquillot2 --account " + Account +
                       " init sets it up",
                   A.Command);
    return Fail("cannot enter the folder " + Printable(Folder) + ": " + std::strerror(Error));
  }
  Path = WorkingFolder();
  if (Path.empty())
    Path = Folder;
  return kExitOk;
}

// The folder the command works in, chosen (--dir, TQUILLOT2_DIR, the per-user folder), made when
// the program chose it and it is missing, and entered: the client writes its logs into the
// working folder. Gives kExitOk and the folder's absolute path, or the status of the failure told.
int EnterFolder(const TArguments& A, std::string& Path) {
  session::TUserFolder Chosen;
  try {
    Chosen = session::ChooseUserFolder(A.Dir);
    session::MakeChosenFolder(Chosen);
  } catch (const std::exception& E) {
    return Fail(std::string(E.what()) + ": name a folder with --dir or " +
                session::kUserFolderVariable);
  }
  if (::chdir(Chosen.Path.c_str()) != 0) {
    const std::string Why = std::strerror(errno);
    if (Chosen.Source == session::fsGiven)
      return Usage("--dir: cannot enter " + Chosen.Path + ": " + Why, A.Command);
    return Fail("cannot enter the folder " + Chosen.Path +
                (Chosen.Source == session::fsEnvironment
                     ? std::string(" (") + session::kUserFolderVariable + ")"
                     : std::string()) +
                ": " + Why + ": name another with --dir or " + session::kUserFolderVariable);
  }
  Path = WorkingFolder();
  if (Path.empty())
    Path = Chosen.Path;
  return kExitOk;
}

int RunCommand(TArguments& A) {
  if (A.Version && !A.Help) {
    std::fputs(VersionText().c_str(), stdout);
    return kExitOk;
  }
  if (A.NoCommand) {
    std::fputs(Overview().c_str(), stdout);
    return kExitOk;
  }
  if (A.Command == "help" || A.Help) {
    const std::string Of = A.Command != "help" ? A.Command
                           : A.Words.empty()   ? std::string()
                                               : A.Words[0];
    std::fputs((Of.empty() ? GeneralHelp() : CommandHelp(Of)).c_str(), stdout);
    return kExitOk;
  }
  if (A.Command == "completion") {
    std::fputs((A.Words[0] == "bash" ? BashCompletion() : ZshCompletion()).c_str(), stdout);
    return kExitOk;
  }

  // Paths of the command line are the caller's, relative to where it stands.
  if (!A.CaFile.empty()) {
    A.CaFile = Absolute(A.CaFile);
    const std::string Why = CheckReadableFile(A.CaFile, true);
    if (!Why.empty())
      return Usage("--ca-file: cannot read " + A.CaFile + ": " + Why, A.Command);
  }
  if (!A.Proxy.empty()) {
    try {
      ProxyFor("https://localhost/", A.Proxy, "");
    } catch (const std::exception& E) {
      return Usage(std::string("--proxy: ") + E.what(), A.Command);
    }
    // The command line of a process is open to every local user (ps, /proc).
    if (ProxyHoldsPassword(A.Proxy))
      Say("tquillot2: warning: the proxy's password on the command line can be read by other "
          "users of this computer (ps): give the proxy in HTTPS_PROXY instead");
  }
  if (A.HasImage)
    A.Image = Absolute(A.Image);
  for (auto& M : A.Media)
    M.File = Absolute(M.File);
  if (A.HasFile)
    A.File = Absolute(A.File);
  std::string Here;
  if (const int Failed = EnterFolder(A, Here))
    return Failed;
  if (A.Command == "accounts")
    return Accounts(A, Here);
  const bool SetsUp = A.Command == "set" || A.Command == "login" || A.Command == "init";
  if (const int Failed = EnterAccount(A, std::string(Here), SetsUp, Here))
    return Failed;

  session::TTokenFolder Folder(TellPutAside, Here);
  if (A.Command == "status")
    return Status(A, Folder);
  if (A.Command == "post")
    return Post(A, Folder);
  if (A.Command == "thread")
    return Thread(A, Folder);
  if (A.Command == "delete")
    return Delete(A, Folder);
  if (A.Command == "edit") {
    // A post that names the tweet it replaces; its text is the second word.
    TArguments Edit = A;
    Edit.EditOf = TweetIdOf(A.Words[0]);
    Edit.Words = {A.Words[1]};
    return Post(Edit, Folder);
  }
  if (A.Command == "whoami")
    return WhoAmI(A, Folder);

  TInterruptWatch Watch;
  if (A.Command == "set")
    return Set(A, Folder, Watch);
  if (A.Command == "logout")
    return Logout(A, Folder, Watch);
  if (A.Command == "init")
    return Init(A, Folder, Watch);
  return A.Words[0] == "v1" ? Login_v1(A, Folder, Watch) : Login_v2(A, Folder, Watch);
}

// "" when this user may make and replace files in Folder, else the reason.
std::string CheckWritableFolder(const std::string& Folder) {
  if (::access(Folder.c_str(), W_OK | X_OK) != 0)
    return std::strerror(errno);
  return {};
}

}  // namespace

std::string CheckReadableFile(const std::string& Path, bool NonEmpty) {
  // A FIFO (or a device) in the file's place would hold a blocking open until a writer came.
  std::uint64_t Size = 0;
  int Error = 0;
  const int Fd = OpenRegularFile(Path, Size, Error);
  if (Fd < 0)
    return Error != 0 ? std::strerror(Error) : "not a regular file";
  ::close(Fd);
  return NonEmpty && Size == 0 ? "the file is empty" : "";
}

int FailWith(int Exit, const std::string& Message) {
  Say("tquillot2: " + Message);
  return Exit;
}

int TakeFolder(const TArguments& A, session::TTokenFolder& Folder, TInterruptWatch* Watch) {
  const std::string& Path = Folder.Folder();
  // Tokens and logs go only where no other user can plant files under their names.
  const std::string Unsafe = SafeFolderProblem(Path);
  if (!Unsafe.empty())
    return Fail(Unsafe + ": keep the tokens in a folder of your own (--dir, " +
                session::kUserFolderVariable + "); nothing was changed");
  const std::string Why = CheckWritableFolder(Path);
  if (!Why.empty())
    return Fail("cannot write in the folder " + Path + " (" + Why +
                "): make it writable, or work in another (--dir, " + session::kUserFolderVariable +
                "); nothing was changed");
  if (Folder.Lock())
    return kExitOk;
  const std::string Busy =
      "the token files in " + Path + " are in use by TQuillot2Demo or another tquillot2";
  if (A.WaitSeconds > 0) {
    std::optional<TInterruptWatch> Own;
    if (!Watch)
      Watch = &Own.emplace();
    Say("tquillot2: " + Busy + "; waiting up to " + std::to_string(A.WaitSeconds) +
        " s for them (--wait)...");
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(A.WaitSeconds);
    for (;;) {
      pollfd P = {Watch->Fd(), POLLIN, 0};
      ::poll(&P, 1, 100);
      if (Watch->Pending()) {
        Say("tquillot2: interrupted; nothing was changed");
        Watch->EndAsInterrupted();
      }
      if (Folder.Lock())
        return kExitOk;
      if (std::chrono::steady_clock::now() >= Deadline)
        break;
    }
  }
  return FailWith(kExitBusy, Busy + " and did not come free within " +
                                 std::to_string(A.WaitSeconds) +
                                 " s; nothing was changed: close the other program, or wait "
                                 "longer with --wait SECONDS");
}

std::size_t TellLogFailures(const TQuillot2& Client, const session::TTokenFolder& Folder,
                            const std::string& Lead) {
  // A run makes one client a command; the names told are kept for the run all the same.
  static std::set<std::string> Told;
  std::size_t Count = 0;
  for (const TLogFailure& F : Client.LogFailures()) {
    const std::string Path =
        F.FileName.find('/') == std::string::npos ? Folder.PathOf(F.FileName.c_str()) : F.FileName;
    if (!Told.insert(Path).second)
      continue;
    ++Count;
    Say("tquillot2: " + Lead + Path + " could not be written (" + F.Reason + ")" +
        (Lead.empty() ? "; the requests ran without that log" : ""));
  }
  return Count;
}

void TClientEnd::operator()(TQuillot2* Client) const {
  if (Folder) {
    try {
      TellLogFailures(*Client, *Folder);
    } catch (...) {
      // The run ends all the same.
    }
  }
  delete Client;
}

// Made only once the command's checks passed, since a client writes its logs.
TClientPtr MakeClient(const TArguments& A, session::TTokenFolder& Folder) {
  TClientPtr Client(new TQuillot2, TClientEnd{&Folder});
  Configure(*Client, A);
  Folder.GiveTo(*Client);
  return Client;
}

int FailWithLastError(const TQuillot2& Client, const session::TTokenFolder& Folder,
                      const std::string& Otherwise, const TPostContext& Post) {
  const TUserFailure F = ExplainClientError(Client.LastErrorCode(), Client.LastError(), Otherwise,
                                            Folder.Folder(), Post);
  return FailWith(F.Exit, F.Message);
}

int Run(int Argc, const char* const* Argv) {
  TArguments A;
  const std::string Wrong = ParseArguments(Argc, Argv, A);
  if (!Wrong.empty()) {
    bool Known = false;
    for (const TCommandRule& C : CommandRules())
      Known = Known || (A.Command == C.Name && A.Command != "help");
    return Usage(Wrong, Known ? A.Command : std::string());
  }
  try {
    return RunCommand(A);
  } catch (const std::exception& E) {
    return Fail(E.what());
  }
}

}  // namespace quillot2::cli
