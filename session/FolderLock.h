// One program at a time on a folder's token files: a lock file in the folder, held with flock for
// as long as the lock object lives (the system drops it when the process ends, however it ends).
#pragma once

#include <memory>
#include <string>

namespace quillot2::session {

// The lock file's name inside the folder.
inline constexpr char kFolderLockName[] = ".TQuillot2.lock";

class TFolderLock {
 public:
  // Takes the lock of Folder ("" or "." for the working directory) without waiting. Gives nullptr
  // when another process holds it. Throws std::runtime_error when the lock file cannot be opened
  // (no write rights to the folder, something else in its place).
  static std::unique_ptr<TFolderLock> TryTake(const std::string& Folder);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  explicit TFolderLock(int Fd) : FFd(Fd) {}
  int FFd;
};

}  // namespace quillot2::session
