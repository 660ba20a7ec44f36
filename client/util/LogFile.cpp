#include "LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <set>

#include "ControlText.h"

namespace quillot2 {

namespace {

// The files found to be no regular file in this run, by their absolute names: a working folder of
// another run (or of another test) may hold a regular file of the same name.
std::mutex SkippedLock;
std::set<std::string>& Skipped() {
  static std::set<std::string> Names;
  return Names;
}

std::string AbsoluteName(const std::string& FileName) {
  if (!FileName.empty() && FileName[0] == '/')
    return FileName;
  char Cwd[PATH_MAX];
  if (!::getcwd(Cwd, sizeof Cwd))
    return FileName;
  return std::string(Cwd) + "/" + FileName;
}

// Remembers the file as skipped; the first time, says so on stderr: the user loses that log.
int Skip(const std::string& Key, const std::string& FileName, const char* What) {
  {
    std::lock_guard<std::mutex> L(SkippedLock);
    if (!Skipped().insert(Key).second)
      return kLogFileSkipped;
  }
  std::fprintf(stderr, "TQuillot2: %s is %s, not a regular file; it is not written in this run\n",
               EscapeControls(FileName).c_str(), What);
  return kLogFileSkipped;
}

// The folder a file name stands in ("." for a bare name).
std::string FolderOf(const std::string& FileName) {
  const std::size_t Slash = FileName.rfind('/');
  if (Slash == std::string::npos)
    return ".";
  return Slash == 0 ? "/" : FileName.substr(0, Slash);
}

// True when others than the owner may write in the file (or folder) St describes.
bool OthersMayWrite(const struct stat& St) {
  return (St.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

std::string SafeFolderProblem(const std::string& Folder) {
  struct stat St {};
  if (::stat(Folder.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
    return {};
  if (St.st_uid != ::geteuid() && St.st_uid != 0)
    return "the folder " + EscapeControls(Folder) +
           " belongs to another user, who could put files under its names";
  if (OthersMayWrite(St) && (St.st_mode & S_ISVTX) == 0)
    return "others may write in the folder " + EscapeControls(Folder) +
           " (and it has no sticky bit), so they could put files under its names";
  return {};
}

std::string RefusedLogFile(const std::string& FileName) {
  std::string Why = SafeFolderProblem(FolderOf(FileName));
  if (!Why.empty())
    return Why + ": work in a folder of your own";
  struct stat St {};
  if (::lstat(FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode) && St.st_uid != ::geteuid())
    return "it belongs to another user and cannot be replaced in its folder: remove it, or work "
           "in a folder of your own";
  return {};
}

int OpenLogFile(const std::string& FileName) {
  const std::string Key = AbsoluteName(FileName);
  {
    std::lock_guard<std::mutex> L(SkippedLock);
    if (Skipped().count(Key) != 0)
      return kLogFileSkipped;
  }
  if (!SafeFolderProblem(FolderOf(FileName)).empty())
    return kLogFileRefused;
  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one.
  constexpr int kFlags =
      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int Fd = ::open(FileName.c_str(), kFlags, 0600);
  if (Fd < 0) {
    if (errno == ELOOP)
      return Skip(Key, FileName, "a symbolic link");
    if (errno == ENXIO)
      return Skip(Key, FileName, "a FIFO, socket or device");
    return -1;
  }
  struct stat St {};
  if (::fstat(Fd, &St) != 0) {
    const int Err = errno;
    ::close(Fd);
    errno = Err;
    return -1;
  }
  if (!S_ISREG(St.st_mode)) {
    ::close(Fd);
    return Skip(Key, FileName, "a FIFO, socket or device");
  }
  if (St.st_uid != ::geteuid()) {
    // Planted by another user, who may read what goes in: a new file of our own takes its name
    // where the folder lets us remove it (not another user's file in a sticky folder).
    ::close(Fd);
    if (::unlink(FileName.c_str()) != 0)
      return kLogFileRefused;
    Fd = ::open(FileName.c_str(), kFlags | O_EXCL, 0600);
    if (Fd < 0)
      return errno == EEXIST ? kLogFileRefused : -1;
    if (::fstat(Fd, &St) != 0) {
      const int Err = errno;
      ::close(Fd);
      errno = Err;
      return -1;
    }
  }
  // Made by an earlier version (or by hand) open to others.
  if ((St.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    ::fchmod(Fd, St.st_mode & S_IRWXU);
  const int Flags = ::fcntl(Fd, F_GETFL);
  if (Flags >= 0)
    ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
  return Fd;
}

// The name of the previous generation of a log: ".1" before the extension of the file's own name
// ("HttpLog.txt" -> "HttpLog.1.txt"), or after a name without one ("traffic" -> "traffic.1").
std::string PreviousGeneration(const std::string& FileName) {
  const std::size_t Slash = FileName.rfind('/');
  const std::size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  const std::size_t Dot = FileName.rfind('.');
  if (Dot == std::string::npos || Dot <= NameStart)
    return FileName + ".1";
  return FileName.substr(0, Dot) + ".1" + FileName.substr(Dot);
}

TMoveAside MoveAsideWhenFull(int Fd, const std::string& FileName, std::uint64_t Limit) {
  struct stat Open {};
  if (::fstat(Fd, &Open) != 0 || static_cast<std::uint64_t>(Open.st_size) < Limit)
    return maNotFull;
  ::fchmod(Fd, S_IRUSR | S_IWUSR);
  struct stat Named {};
  const bool Ours = ::lstat(FileName.c_str(), &Named) == 0 && Named.st_dev == Open.st_dev &&
                    Named.st_ino == Open.st_ino;
  if (Ours && ::rename(FileName.c_str(), PreviousGeneration(FileName).c_str()) != 0)
    return maFailed;
  return maMoved;
}

int OpenLocked(const std::string& FileName) {
  // Private to the user: masked as it is, the traffic still tells whom the user talks to.
  const int Fd = OpenLogFile(FileName);
  if (Fd < 0)
    return Fd;
  // Held for writing while active: a second writer (another instance) finds it locked and runs
  // without a traffic log rather than interleaving records.
  if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
    const int Err = errno;
    ::close(Fd);
    if (Err == EWOULDBLOCK)
      return kLogFileLocked;
    errno = Err;
    return -1;
  }
  return Fd;
}

std::string LogFileFailure(const char* What, const std::string& FileName, const std::string& Why) {
  return std::string(What) + " \"" + EscapeControls(FileName) + "\": " + Why;
}

}  // namespace quillot2
