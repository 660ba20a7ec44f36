/*
 * Replaces a file's content by way of a temporary neighbour: the parts go to a new descriptor, are
 * flushed and closed, then a rename switches the name and the folder is synced. The order matters,
 * since a rename before the flush could leave the target name on incomplete content after a crash.
 * Failures travel as EFileStep, carrying the errno taken before any clean-up.
 */
#include "FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace quillot2 {

// The base is built first, so AFileName is still intact for the message before it is moved into
// FileName.
EFileStep::EFileStep(TStep AStep, std::string AFileName, int AErrno)
    : std::runtime_error(AFileName + ": " + std::strerror(AErrno)),
      Step(AStep),
      FileName(std::move(AFileName)),
      Errno(AErrno) {}

bool WriteAll(int Fd, std::string_view Octets) {
  const char* Data = Octets.data();
  std::size_t Size = Octets.size();
  while (Size > 0) {
    const ssize_t N = ::write(Fd, Data, Size);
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

std::string DirectoryOf(const std::string& Path) {
  const std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos)
    return ".";
  if (Slash == 0)
    return "/";
  return Path.substr(0, Slash);
}

void SyncDirectory(const std::string& Dir) {
  const int Fd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd >= 0) {
    ::fsync(Fd);
    ::close(Fd);
  }
}

namespace {

constexpr std::string_view kTempInfix = ".tmp-";
constexpr std::string_view kTempUnique = "XXXXXX";

bool IsAsciiAlnum(char C) {
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9');
}

}  // namespace

bool IsTempNameOf(std::string_view BaseName, std::string_view Name) {
  // The length test comes first so that neither substr can start past the end of Name; for
  // "a.json" it wants 6 + 5 + 6 = 17 characters.
  if (Name.size() != BaseName.size() + kTempInfix.size() + kTempUnique.size() ||
      Name.substr(0, BaseName.size()) != BaseName ||
      Name.substr(BaseName.size(), kTempInfix.size()) != kTempInfix)
    return false;
  // mkostemp fills the six places with letters and digits.
  for (const char C : Name.substr(BaseName.size() + kTempInfix.size()))
    if (!IsAsciiAlnum(C))
      return false;
  return true;
}

std::string WriteTempBeside(const std::string& Path,
                            std::initializer_list<std::string_view> Parts) {
  // Beside the target, so that a rename stays on one file system and replaces it in one step.
  std::string Temp = Path + std::string(kTempInfix) + std::string(kTempUnique);
  // The six X are overwritten in place, so Temp holds the real name from here on.
  const int Fd = ::mkostemp(Temp.data(), O_CLOEXEC);  // mode 0600
  if (Fd < 0)
    throw EFileStep(EFileStep::fsCreate, Path, errno);
  auto Fail = [&Temp](EFileStep::TStep Step, int Err) {
    ::unlink(Temp.c_str());
    return EFileStep(Step, Temp, Err);
  };
  // mkostemp makes the file 0600 already; said again so that no other mode can slip in.
  bool Ok = ::fchmod(Fd, S_IRUSR | S_IWUSR) == 0;
  // After a failure the && skips the remaining writes, which keeps the errno of the first one for
  // the throw below.
  for (const std::string_view Part : Parts)
    Ok = Ok && WriteAll(Fd, Part);
  if (!Ok) {
    // Saved first because close may change errno.
    const int Err = errno;
    ::close(Fd);
    throw Fail(EFileStep::fsWrite, Err);
  }
  if (::fsync(Fd) != 0) {
    const int Err = errno;
    ::close(Fd);
    throw Fail(EFileStep::fsFlush, Err);
  }
  // A late write error shows up here.
  if (::close(Fd) != 0)
    throw Fail(EFileStep::fsClose, errno);
  return Temp;
}

void ReplaceFileAtomically(const std::string& Path, std::initializer_list<std::string_view> Parts,
                           const std::function<void()>& BeforeRename) {
  const std::string Temp = WriteTempBeside(Path, Parts);
  try {
    if (BeforeRename)
      BeforeRename();
    if (::rename(Temp.c_str(), Path.c_str()) != 0)
      throw EFileStep(EFileStep::fsRename, Path, errno);
  } catch (...) {
    ::unlink(Temp.c_str());
    // Rethrown as it came, so an exception from BeforeRename keeps its type.
    throw;
  }
  SyncDirectory(DirectoryOf(Path));
}

}  // namespace quillot2
