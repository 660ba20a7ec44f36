/*
 * Runs a program with its three standard streams redirected and gathers what comes of it. Start
 * makes the pipes, spawns the child and leaves two threads in Drain, which append to FOut and FErr
 * under FMutex while the test writes input or looks at standard error. Finish ends the input,
 * reaps the child, gives the readers time to run out and hands over both texts; it joins the
 * threads, so it can be called once per object. The destructor clears up when Finish was not
 * reached. FStop tells the readers to leave, and FClosed counts those that have.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace quillot2::test {

namespace {

// The pointers borrow the characters of Texts, so the strings must outlive the spawn call. The
// null at the end is how exec finds the end of argv and of the environment.
std::vector<char*> Pointers(const std::vector<std::string>& Texts) {
  std::vector<char*> P;
  for (const auto& T : Texts)
    P.push_back(const_cast<char*>(T.c_str()));
  P.push_back(nullptr);
  return P;
}

// A pseudo-terminal as a pair like a pipe's: [0] the side this process reads, [1] the terminal
// the child writes to. Both close on exec (the child gets its own copy by dup2).
bool OpenTerminal(int (&Fds)[2]) {
  if (::openpty(&Fds[0], &Fds[1], nullptr, nullptr, nullptr) != 0)
    return false;
  ::fcntl(Fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(Fds[1], F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace

// Names are compared whole, up to the first '=': Without {"HOME"} drops "HOME=/root" but keeps
// "HOMEPAGE=x". Names in Extra are dropped from the inherited entries too, so "A=1" replaces an
// inherited "A=0" instead of standing beside it.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& Without,
                                         const std::vector<std::string>& Extra) {
  std::vector<std::string> Env;
  for (char** E = environ; *E; ++E) {
    const std::string Entry = *E;
    const std::string Name = Entry.substr(0, Entry.find('='));
    bool Drop = false;
    for (const auto& W : Without)
      Drop = Drop || Name == W;
    for (const auto& X : Extra)
      Drop = Drop || Name == X.substr(0, X.find('='));
    if (!Drop)
      Env.push_back(Entry);
  }
  Env.insert(Env.end(), Extra.begin(), Extra.end());
  return Env;
}

ChildProcess::ChildProcess(const std::vector<std::string>& Argv,
                           const std::vector<std::string>& Env, const std::string& Dir,
                           ErrorTo ErrTo) {
  Start(Argv, Env, Dir, ErrTo, false);
}

ChildProcess::ChildProcess(const std::vector<std::string>& Argv,
                           const std::vector<std::string>& Env, HeldOutput) {
  Start(Argv, Env, "", ErrorTo::Pipe, true);
}

void ChildProcess::ReleaseOutput() {
  FHoldOut = false;
}

void ChildProcess::Start(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
                         const std::string& Dir, ErrorTo ErrTo, bool HoldOutput) {
  int In[2], Out[2], Err[2];
  if (::pipe2(In, O_CLOEXEC) != 0 || ::pipe2(Out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe2 failed");
  if (HoldOutput) {
    // The smallest pipe the kernel makes, filled up: the child's first write must wait.
    ::fcntl(Out[1], F_SETPIPE_SZ, 4096);
    // Non-blocking only while filling, so that the loop ends at a full pipe instead of hanging.
    // The flag belongs to the open file description, which the child shares after dup2; left on,
    // the child's write would fail at once rather than wait.
    const int Flags = ::fcntl(Out[1], F_GETFL);
    ::fcntl(Out[1], F_SETFL, Flags | O_NONBLOCK);
    const std::string Xs(512, 'x');
    for (ssize_t N; (N = ::write(Out[1], Xs.data(), Xs.size())) > 0;)
      FFill += static_cast<std::size_t>(N);
    ::fcntl(Out[1], F_SETFL, Flags);
    FHoldOut = true;
  }
  if (ErrTo == ErrorTo::Terminal ? !OpenTerminal(Err) : ::pipe2(Err, O_CLOEXEC) != 0)
    throw std::runtime_error("no pipe or terminal for standard error");
  posix_spawn_file_actions_t A;
  posix_spawn_file_actions_init(&A);
  // The copies 0, 1 and 2 stay open across exec, while the originals, marked close-on-exec, vanish
  // there.
  posix_spawn_file_actions_adddup2(&A, In[0], 0);
  posix_spawn_file_actions_adddup2(&A, Out[1], 1);
  posix_spawn_file_actions_adddup2(&A, Err[1], 2);
  if (!Dir.empty())
    posix_spawn_file_actions_addchdir_np(&A, Dir.c_str());
  auto Args = Pointers(Argv);
  auto Envp = Pointers(Env);
  const int Rc = posix_spawn(&FPid, Args[0], &A, nullptr, Args.data(), Envp.data());
  posix_spawn_file_actions_destroy(&A);
  ::close(In[0]);
  ::close(Out[1]);
  ::close(Err[1]);
  if (Rc != 0) {
    ::close(In[1]);
    ::close(Out[0]);
    ::close(Err[0]);
    throw std::runtime_error("cannot start " + Argv[0]);
  }
  FIn = In[1];
  FOutReader = std::thread([this, Fd = Out[0]] { Drain(Fd, &FOut); });
  FErrReader = std::thread([this, Fd = Err[0]] { Drain(Fd, &FErr); });
}

ChildProcess::~ChildProcess() {
  // Finish sets FPid to -1, and kill with -1 would signal every process this user may signal,
  // hence the test.
  if (FPid > 0) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  FStop = true;
  if (FOutReader.joinable())
    FOutReader.join();
  if (FErrReader.joinable())
    FErrReader.join();
  if (FIn >= 0)
    ::close(FIn);
}

void ChildProcess::Drain(int Fd, std::string* Into) {
  char Buffer[4096];
  while (!FStop) {
    // The address of the target string tells which reader this is: standard output alone is held,
    // and standard error flows on meanwhile.
    if (Into == &FOut && FHoldOut) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The 50 ms limit lets a reader of a silent child notice FStop; a plain read would block the
    // join.
    pollfd P{Fd, POLLIN, 0};
    if (::poll(&P, 1, 50) <= 0)
      continue;
    const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
    // 0 is the end of a pipe; a pseudo-terminal whose far side is closed gives an error (EIO)
    // instead, so both count as the end.
    if (N <= 0)
      break;
    std::lock_guard<std::mutex> Lock(FMutex);
    Into->append(Buffer, static_cast<std::size_t>(N));
  }
  ::close(Fd);
  ++FClosed;
}

void ChildProcess::Write(const std::string& Text) {
  std::size_t Done = 0;
  // A pipe may take less than was offered, so the rest is offered again from Done on. After
  // CloseInput nothing is written.
  while (FIn >= 0 && Done < Text.size()) {
    const ssize_t N = ::write(FIn, Text.data() + Done, Text.size() - Done);
    if (N <= 0)
      break;
    Done += static_cast<std::size_t>(N);
  }
}

void ChildProcess::CloseInput() {
  if (FIn >= 0)
    ::close(FIn);
  FIn = -1;
}

std::string ChildProcess::ErrSoFar() {
  std::lock_guard<std::mutex> Lock(FMutex);
  return FErr;
}

bool ChildProcess::WaitForErr(const std::string& Text, std::chrono::milliseconds Limit) {
  const auto End = std::chrono::steady_clock::now() + Limit;
  while (std::chrono::steady_clock::now() < End) {
    {
      std::lock_guard<std::mutex> Lock(FMutex);
      if (FErr.find(Text) != std::string::npos)
        return true;
    }
    if (::waitpid(FPid, nullptr, WNOHANG | WNOWAIT) == FPid)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void ChildProcess::Signal(int Sig) {
  ::kill(FPid, Sig);
}

ChildEnd ChildProcess::Finish(std::chrono::milliseconds Limit) {
  // A child that reads to the end of its input would otherwise wait until Limit, and so would one
  // blocked on the held output.
  CloseInput();
  ReleaseOutput();
  ChildEnd End;
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  int Status = 0;
  for (;;) {
    const pid_t P = ::waitpid(FPid, &Status, WNOHANG);
    if (P == FPid)
      break;
    if (std::chrono::steady_clock::now() >= Deadline) {
      End.TimedOut = true;
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, &Status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The child is reaped and its number may be given to another process, so the destructor must not
  // signal it.
  FPid = -1;
  End.Exited = WIFEXITED(Status);
  End.Code = End.Exited ? WEXITSTATUS(Status) : -1;
  End.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  // The readers take what the child wrote last up to the end of the pipes; a browser command it
  // started may still hold them open, so they are not waited for beyond a short while.
  const auto ReadEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (FClosed < 2 && std::chrono::steady_clock::now() < ReadEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  FStop = true;
  FOutReader.join();
  FErrReader.join();
  std::lock_guard<std::mutex> Lock(FMutex);
  // After a HeldOutput start the text begins with the OutputFill octets of 'x', which the reader
  // took from the same pipe.
  End.Out = FOut;
  End.Err = FErr;
  return End;
}

}  // namespace quillot2::test
