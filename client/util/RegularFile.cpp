/*
 * Opens the file first and then asks fstat about the descriptor, so type and size are those of the
 * file actually open.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quillot2 {

int OpenRegularFile(const std::string& FileName, std::uint64_t& Size, int& Error) {
  Error = 0;
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (Fd < 0) {
    Error = errno;
    return -1;
  }
  struct stat St {};
  const bool Stated = ::fstat(Fd, &St) == 0;
  if (Stated && S_ISREG(St.st_mode)) {
    Size = static_cast<std::uint64_t>(St.st_size);
    return Fd;
  }
  // Taken before close, which may change errno.
  Error = Stated ? 0 : errno;
  ::close(Fd);
  return -1;
}

}  // namespace quillot2
