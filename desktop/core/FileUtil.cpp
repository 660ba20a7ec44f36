#include "FileUtil.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace quillot2::desktop::fileutil {

namespace {

// Closes a descriptor on every path.
class Fd {
 public:
  explicit Fd(int F) : F_(F) {}
  ~Fd() {
    if (F_ >= 0)
      ::close(F_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return F_; }
  // Closes now and reports the error close gives (a late write error shows up there).
  int Close() {
    int R = ::close(F_);
    F_ = -1;
    return R;
  }

 private:
  int F_;
};

void WriteAll(int F, const std::string& Bytes, const std::string& Path) {
  const char* P = Bytes.data();
  std::size_t Left = Bytes.size();
  while (Left > 0) {
    ssize_t N = ::write(F, P, Left);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(ErrorText("cannot write", Path, errno));
    }
    P += N;
    Left -= static_cast<std::size_t>(N);
  }
}

// A new, empty 0600 file beside Path with a unique name; gives its descriptor and name.
int MakeTempBeside(const std::string& Path, std::string& TempName) {
  std::string Pattern = Path + ".tmp-XXXXXX";
  std::vector<char> Buf(Pattern.begin(), Pattern.end());
  Buf.push_back('\0');
  int F = ::mkostemp(Buf.data(), O_CLOEXEC);
  if (F < 0)
    throw std::runtime_error(ErrorText("cannot create a temporary file for", Path, errno));
  TempName.assign(Buf.data());
  ::fchmod(F, 0600);
  return F;
}

// Makes a finished rename survive a crash; a folder that cannot be synced is no error.
void SyncDir(const std::string& Dir) {
  int D = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (D >= 0) {
    ::fsync(D);
    ::close(D);
  }
}

// Writes the temporary file completely and flushes it to disk; removes it on failure.
std::string WriteTemp(const std::string& Path, const std::string& Bytes) {
  std::string Temp;
  Fd F(MakeTempBeside(Path, Temp));
  try {
    WriteAll(F.Get(), Bytes, Temp);
    if (::fsync(F.Get()) != 0)
      throw std::runtime_error(ErrorText("cannot flush", Temp, errno));
    if (F.Close() != 0)
      throw std::runtime_error(ErrorText("cannot close", Temp, errno));
  } catch (...) {
    ::unlink(Temp.c_str());
    throw;
  }
  return Temp;
}

}  // namespace

std::string ErrorText(const std::string& What, const std::string& Path, int Errno) {
  return What + " " + Path + ": " + std::strerror(Errno);
}

std::string DirName(const std::string& Path) {
  auto Slash = Path.find_last_of('/');
  if (Slash == std::string::npos)
    return ".";
  if (Slash == 0)
    return "/";
  return Path.substr(0, Slash);
}

std::optional<std::string> ReadSmallFile(const std::string& Path, std::size_t MaxBytes) {
  // O_NONBLOCK so that a FIFO in the file's place cannot hang the program; it is refused below.
  int Raw = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Raw < 0) {
    if (errno == ENOENT)
      return std::nullopt;
    throw std::runtime_error(ErrorText("cannot open", Path, errno));
  }
  Fd F(Raw);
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
  std::string Temp = WriteTemp(Path, Bytes);
  try {
    if (BeforeRename)
      BeforeRename();
    if (::rename(Temp.c_str(), Path.c_str()) != 0)
      throw std::runtime_error(ErrorText("cannot replace", Path, errno));
  } catch (...) {
    ::unlink(Temp.c_str());
    throw;
  }
  SyncDir(DirName(Path));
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
  SyncDir(DirName(Path));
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
  std::string Parent = DirName(Path);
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
  struct stat St {};
  if (::stat(Path.c_str(), &St) == 0 && (St.st_mode & 077) != 0 && St.st_uid == ::geteuid())
    ::chmod(Path.c_str(), 0700);
}

}  // namespace quillot2::desktop::fileutil
