// Small POSIX file helpers of the session library; the plain writing steps come from the client's
// util/FileWrite, with this library's messages.
#include "FileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "util/FileWrite.h"

namespace quillot2::session::fileutil {

namespace {

// Closes a descriptor on every path.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int Fd) : FFd(Fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0)
      ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

// This library's message for a failed step of writing a file.
std::runtime_error StepError(const EFileStep& E) {
  const char* What = E.Step == EFileStep::fsCreate   ? "cannot create a temporary file for"
                     : E.Step == EFileStep::fsFlush  ? "cannot flush"
                     : E.Step == EFileStep::fsClose  ? "cannot close"
                     : E.Step == EFileStep::fsRename ? "cannot replace"
                                                     : "cannot write";
  return std::runtime_error(ErrorText(What, E.FileName, E.Errno));
}

// The temporary file of a replacement, written completely and flushed to disk.
std::string WriteTemp(const std::string& Path, const std::string& Bytes) {
  try {
    return WriteTempBeside(Path, {Bytes});
  } catch (const EFileStep& E) {
    throw StepError(E);
  }
}

}  // namespace

std::string ErrorText(const std::string& What, const std::string& Path, int Errno) {
  return What + " " + Path + ": " + std::strerror(Errno);
}

std::optional<std::string> ReadSmallFile(const std::string& Path, std::size_t MaxBytes) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the program; it is refused below.
  int Raw = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Raw < 0) {
    if (errno == ENOENT)
      return std::nullopt;
    throw std::runtime_error(ErrorText("cannot open", Path, errno));
  }
  TFileDescriptor F(Raw);
  struct stat St {};
  if (::fstat(F.Get(), &St) != 0)
    throw std::runtime_error(ErrorText("cannot examine", Path, errno));
  if (!S_ISREG(St.st_mode))
    throw std::runtime_error("cannot read " + Path + ": not a regular file");
  std::string Out;
  char Buf[8192];
  for (;;) {
    ssize_t N = ::read(F.Get(), Buf, sizeof Buf);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(ErrorText("cannot read", Path, errno));
    }
    if (N == 0)
      break;
    if (Out.size() + static_cast<std::size_t>(N) > MaxBytes)
      throw std::runtime_error("cannot read " + Path + ": larger than " + std::to_string(MaxBytes) +
                               " bytes");
    Out.append(Buf, static_cast<std::size_t>(N));
  }
  return Out;
}

void ReplaceFile(const std::string& Path, const std::string& Bytes,
                 const std::function<void()>& BeforeRename) {
  try {
    ReplaceFileAtomically(Path, {Bytes}, BeforeRename);
  } catch (const EFileStep& E) {
    throw StepError(E);
  }
}

bool CreateFileExclusively(const std::string& Path, const std::string& Bytes) {
  std::string Temp = WriteTemp(Path, Bytes);
  // A link never replaces an existing name, so a file made meanwhile by another process wins.
  int R = ::link(Temp.c_str(), Path.c_str());
  int Err = errno;
  ::unlink(Temp.c_str());
  if (R != 0) {
    if (Err == EEXIST)
      return false;
    throw std::runtime_error(ErrorText("cannot create", Path, Err));
  }
  SyncDirectory(DirectoryOf(Path));
  return true;
}

bool KeepCopy(const std::string& Path, const std::string& Copy) {
  if (::link(Path.c_str(), Copy.c_str()) == 0)
    return true;
  int Err = errno;
  if (Err == EEXIST)
    return false;
  // No hard links on this file system (or not allowed): move the old file aside instead. The new
  // file is renamed into place right after; in between its content is safe under Copy.
  if (Err == EPERM || Err == EOPNOTSUPP || Err == EMLINK || Err == EXDEV) {
    if (::access(Copy.c_str(), F_OK) == 0)
      return false;
    if (::rename(Path.c_str(), Copy.c_str()) == 0)
      return true;
    Err = errno;
  }
  throw std::runtime_error(ErrorText("cannot keep a copy of", Path, Err));
}

void MakePrivateDir(const std::string& Path) {
  if (Path.empty())
    throw std::runtime_error("cannot create a folder with an empty name");
  std::string Parent = DirectoryOf(Path);
  if (Parent != Path && Parent != "." && Parent != "/") {
    struct stat St {};
    if (::stat(Parent.c_str(), &St) != 0)
      MakePrivateDir(Parent);
  }
  if (::mkdir(Path.c_str(), 0700) != 0) {
    int Err = errno;
    struct stat St {};
    if (Err != EEXIST || ::stat(Path.c_str(), &St) != 0 || !S_ISDIR(St.st_mode))
      throw std::runtime_error(ErrorText("cannot create the folder", Path, Err));
  }
  // mkdir's mode is narrowed by the umask only; a folder made earlier may be wider.
  NarrowMode(Path, 0700);
}

void NarrowMode(const std::string& Path, unsigned Allowed) {
  // Changed through a descriptor: what was looked at is what gets narrowed.
  const int Raw = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Raw < 0)
    return;
  TFileDescriptor F(Raw);
  struct stat St {};
  if (::fstat(F.Get(), &St) != 0 || St.st_uid != ::geteuid())
    return;
  const mode_t Mode = St.st_mode & 07777;
  if ((Mode & ~static_cast<mode_t>(Allowed)) != 0)
    ::fchmod(F.Get(), Mode & static_cast<mode_t>(Allowed));
}

}  // namespace quillot2::session::fileutil
