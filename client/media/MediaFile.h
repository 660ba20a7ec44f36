// A media file as every upload reads it: opened once, its kind and size taken from the open
// descriptor, and read piece by piece up to the size it had when it was opened, so that a file
// swapped, grown or shrunk behind the upload's back can neither send other octets nor stall it.
#pragma once

#include <cstdint>
#include <string>

#include "media/MediaKinds.h"

namespace quillot2 {

class TMediaFile {
 public:
  // Opens FileName read-only, without waiting (a FIFO or device must not stall the worker) and
  // not inherited by child processes; a symbolic link leads to its target, which must be a
  // regular file the user may read. Reads its first octets and looks up its kind. Throws
  // EFileError ("Cannot open file ...") when it cannot be opened or read or is no regular file.
  explicit TMediaFile(const std::string& FileName);
  ~TMediaFile();
  TMediaFile(const TMediaFile&) = delete;
  TMediaFile& operator=(const TMediaFile&) = delete;

  const std::string& Name() const { return FName; }
  // The size of the file when it was opened: what the upload declares and sends.
  std::uint64_t Size() const { return FSize; }
  // The kind by the first octets; null when the table has none.
  const TMediaKind* Kind() const { return FKind; }
  // The kind, when the file is one of the table and within that kind's size limit. Throws
  // EFileError naming the file and what is wrong with it otherwise.
  const TMediaKind& CheckedKind() const;

  // Reads the octets [At, At + N) into Into, which has room for N (At + N <= Size()). Throws
  // EFileError when the file holds fewer octets now (it shrank) or cannot be read.
  void ReadAt(std::uint64_t At, std::size_t N, char* Into) const;
  // Throws EFileError when the file holds more octets than Size() now (it grew): the octets
  // sent are then not the whole file.
  void CheckUnchanged() const;

 private:
  std::string FName;
  int FFd = -1;
  std::uint64_t FSize = 0;
  const TMediaKind* FKind = nullptr;
};

}  // namespace quillot2
