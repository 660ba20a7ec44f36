// A program run as a child process of a test: its standard input written by the test, its
// standard output and error collected, its end awaited with a limit (a hang fails the test
// instead of blocking the suite).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillot2::test {

struct ChildEnd {
  bool Exited = false;  // ended by exit (Code), otherwise by a signal (Signal)
  int Code = -1;
  int Signal = 0;
  bool TimedOut = false;
  std::string Out, Err;
};

class ChildProcess {
 public:
  // Where the child's standard error goes: a pipe, or the far side of a pseudo-terminal (as
  // when the program runs in a terminal window; its output then comes back as a terminal
  // writes it, line feeds as CR LF).
  enum class ErrorTo { Pipe, Terminal };

  // Starts Argv[0] (a path) with exactly the environment Env ("NAME=value" entries), in the
  // folder Dir ("" for this process's working folder).
  ChildProcess(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
               const std::string& Dir = "", ErrorTo Err = ErrorTo::Pipe);
  // With HeldOutput: standard output is a full pipe (filled with OutputFill octets of 'x' before
  // the child starts) that nobody reads until ReleaseOutput, so the child's first write to it
  // blocks; as when the reader of a pipeline is slow.
  struct HeldOutput {};
  ChildProcess(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
               HeldOutput);
  void ReleaseOutput();
  std::size_t OutputFill() const { return FFill; }
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Write(const std::string& Text);
  void CloseInput();
  // Waits until standard error holds Text. False when it did not within Limit or the child ended.
  bool WaitForErr(const std::string& Text, std::chrono::milliseconds Limit);
  // What the child has written to standard error so far.
  std::string ErrSoFar();
  void Signal(int Sig);
  // Closes the input, waits for the end (killing the child after Limit) and gives what it wrote.
  ChildEnd Finish(std::chrono::milliseconds Limit = std::chrono::seconds(60));

 private:
  void Drain(int Fd, std::string* Into);

  void Start(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
             const std::string& Dir, ErrorTo ErrTo, bool HoldOutput);

  pid_t FPid = -1;
  std::atomic<bool> FHoldOut{false};
  std::size_t FFill = 0;
  int FIn = -1;
  std::mutex FMutex;
  std::string FOut, FErr;
  std::atomic<bool> FStop{false};
  std::atomic<int> FClosed{0};
  std::thread FOutReader, FErrReader;
};

// This process's environment without the named variables, plus Extra.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& Without,
                                         const std::vector<std::string>& Extra);

}  // namespace quillot2::test
