// Appends and whole-file writes of the component's files.
#include "log/FileLog.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>

#include "util/FileWrite.h"
#include "util/LogFile.h"

namespace quillot2 {

namespace {

EFileError FileError(const char* What, const std::string& FileName, int Err) {
  return EFileError(LogFileFailure(What, FileName, std::strerror(Err)));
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

}  // namespace

std::string FileInFolder(const std::string& Folder, const char* Name) {
  if (Folder.empty() || Folder == ".")
    return Name;
  return Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

bool AppendToFile(const std::string& FileName, const std::string& Text) {
  return AppendToFile(FileName, {std::string_view(Text)});
}

namespace {

// FileName opened for appending and locked for writing; kLogFileSkipped for a name that is no
// regular file. Throws EFileError when it cannot be opened or locked.
int OpenForAppend(const std::string& FileName) {
  int Fd = OpenLogFile(FileName);
  if (Fd == kLogFileSkipped)
    return Fd;
  if (Fd == kLogFileRefused)
    throw EFileError(LogFileFailure("Cannot open file", FileName, RefusedLogFile(FileName)));
  if (Fd < 0)
    throw FileError("Cannot open file", FileName, errno);
  if (!LockForWriting(Fd)) {
    int Err = errno;
    ::close(Fd);
    throw FileError("Cannot lock file", FileName, Err);
  }
  return Fd;
}

// Appends the Parts to the locked Fd, then unlocks and closes it. Throws EFileError when a write
// failed.
bool WriteAndClose(int Fd, const std::string& FileName,
                   std::initializer_list<std::string_view> Parts) {
  bool Ok = true;
  for (const std::string_view Part : Parts)
    Ok = Ok && WriteAll(Fd, Part);
  int Err = errno;
  ::flock(Fd, LOCK_UN);
  ::close(Fd);
  if (!Ok)
    throw FileError("Cannot write file", FileName, Err);
  return true;
}

}  // namespace

bool AppendToFile(const std::string& FileName, std::initializer_list<std::string_view> Parts) {
  const int Fd = OpenForAppend(FileName);
  return Fd == kLogFileSkipped ? false : WriteAndClose(Fd, FileName, Parts);
}

bool AppendToLog(const std::string& FileName, std::string_view Text, std::uint64_t RotateOctets) {
  int Fd = OpenForAppend(FileName);
  if (Fd == kLogFileSkipped)
    return false;
  // Under the writer's lock, so that two writers never both move the file aside.
  const TMoveAside Moved = MoveAsideWhenFull(Fd, FileName, RotateOctets);
  if (Moved != maNotFull) {
    const int Err = errno;
    ::flock(Fd, LOCK_UN);
    ::close(Fd);
    if (Moved == maFailed)
      throw FileError("Cannot move file", FileName, Err);
    Fd = OpenForAppend(FileName);
    if (Fd == kLogFileSkipped)
      return false;
  }
  return WriteAndClose(Fd, FileName, {Text});
}

void WriteFileWithBomAtomic(const std::string& FileName, const std::string& Text) {
  try {
    ReplaceFileAtomically(FileName, {"\xEF\xBB\xBF", Text});
  } catch (const EFileStep& E) {
    throw FileError(E.Step == EFileStep::fsCreate ? "Cannot create file" : "Cannot write file",
                    FileName, E.Errno);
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
