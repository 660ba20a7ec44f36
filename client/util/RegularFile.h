// Opening a file that is to be read: never waiting on a FIFO or a device that stands in its place,
// and only a regular file.
#pragma once

#include <cstdint>
#include <string>

namespace quillot2 {

// Opens FileName read-only and non-blocking (a FIFO without a writer, or a device, must not hold
// the open), close-on-exec and never as a controlling terminal; a symbolic link leads to its
// target, which is what is checked. Gives the descriptor (the caller closes it; reads of a regular
// file block as ever) with the file's size in Size when it is a regular file. Otherwise -1 with
// Error the errno of the failed open or fstat, or 0 for a file that is no regular file (a FIFO,
// a device, a folder).
int OpenRegularFile(const std::string& FileName, std::uint64_t& Size, int& Error);

}  // namespace quillot2
