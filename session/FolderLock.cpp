#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "FileUtil.h"

namespace quillot2::session {

std::unique_ptr<TFolderLock> TFolderLock::TryTake(const std::string& Folder) {
  const std::string Path =
      (Folder.empty() ? std::string(".") : Folder) + "/" + std::string(kFolderLockName);
  // The file stays (empty) after the program: removing it would let a third copy lock a new file
  // while a second still holds the old one.
  const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (Fd < 0)
    throw std::runtime_error(fileutil::ErrorText("cannot open the lock file", Path, errno));
  int R;
  do
    R = ::flock(Fd, LOCK_EX | LOCK_NB);
  while (R != 0 && errno == EINTR);
  if (R != 0) {
    const int Err = errno;
    ::close(Fd);
    if (Err == EWOULDBLOCK)
      return nullptr;
    throw std::runtime_error(fileutil::ErrorText("cannot lock", Path, Err));
  }
  return std::unique_ptr<TFolderLock>(new TFolderLock(Fd));
}

TFolderLock::~TFolderLock() {
  ::close(FFd);
}

}  // namespace quillot2::session
