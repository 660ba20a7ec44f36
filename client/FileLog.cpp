// Appends and whole-file writes of the component's files.
#include "FileLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace quillot2 {

namespace {

std::runtime_error FileError(const std::string& What, const std::string& FileName, int Err) {
  return std::runtime_error(What + " \"" + FileName + "\": " + std::strerror(Err));
}

// Writes every octet, riding out short writes and signals. False with errno set on failure.
bool WriteAll(int Fd, const char* Data, std::size_t Size) {
  while (Size > 0) {
    ssize_t N = ::write(Fd, Data, Size);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    Data += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

// The writer's lock: while one append runs, every other writer that plays by the same rule (this
// process's other thread, another instance of the program) waits or gives up; readers are free.
// Waits a little for a writer of our own kind, then reports the file as locked.
bool LockForWriting(int Fd) {
  for (int Try = 0; Try < 100; ++Try) {
    if (::flock(Fd, LOCK_EX | LOCK_NB) == 0)
      return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  errno = EWOULDBLOCK;
  return false;
}

std::string DirectoryOf(const std::string& FileName) {
  std::size_t Slash = FileName.rfind('/');
  if (Slash == std::string::npos)
    return ".";
  if (Slash == 0)
    return "/";
  return FileName.substr(0, Slash);
}

}  // namespace

void AppendToFile(const std::string& FileName, const std::string& Text) {
  // The error log and the post log hold no secret: readable by others like any log.
  int Fd = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (Fd < 0)
    throw FileError("Cannot open file", FileName, errno);
  if (!LockForWriting(Fd)) {
    int Err = errno;
    ::close(Fd);
    throw FileError("Cannot lock file", FileName, Err);
  }
  bool Ok = WriteAll(Fd, Text.data(), Text.size());
  int Err = errno;
  ::flock(Fd, LOCK_UN);
  ::close(Fd);
  if (!Ok)
    throw FileError("Cannot write file", FileName, Err);
}

void WriteFileWithBomAtomic(const std::string& FileName, const std::string& Text) {
  // The temporary file sits beside the target so that the rename stays on one file system and
  // replaces the old file in one step: a reader sees the old content or the new, never a part.
  std::string Tmpl = FileName + ".tmp-XXXXXX";
  int Fd = ::mkostemp(Tmpl.data(), O_CLOEXEC);  // mode 0600
  if (Fd < 0)
    throw FileError("Cannot create file", FileName, errno);
  static const char kBom[] = "\xEF\xBB\xBF";
  bool Ok = ::fchmod(Fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(Fd, kBom, 3) &&
            WriteAll(Fd, Text.data(), Text.size()) && ::fsync(Fd) == 0;
  int Err = errno;
  if (::close(Fd) != 0 && Ok) {
    Ok = false;
    Err = errno;
  }
  if (Ok && ::rename(Tmpl.c_str(), FileName.c_str()) != 0) {
    Ok = false;
    Err = errno;
  }
  if (!Ok) {
    ::unlink(Tmpl.c_str());
    throw FileError("Cannot write file", FileName, Err);
  }
  // Make the rename itself durable; a failure here leaves a complete file, so it is not reported.
  int Dir = ::open(DirectoryOf(FileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    ::fsync(Dir);
    ::close(Dir);
  }
}

std::string LocalTimeStamp() {
  std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  char Buf[32];
  std::size_t N = std::strftime(Buf, sizeof Buf, "%Y-%m-%d %H:%M:%S", &Local);
  return std::string(Buf, N);
}

}  // namespace quillot2
