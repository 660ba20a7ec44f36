/*
 * Holds one descriptor from construction to destruction; the constructor fixes the size and looks
 * up the kind from the first octets, and neither is refreshed later. Reads go through ReadFully,
 * which takes an explicit offset, so calls share no file position. ReadAt notices a file that
 * shrank and CheckUnchanged one that grew, so the latter tells most after the last piece.
 */
#include "media/MediaFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "log/FileLog.h"
#include "util/ControlText.h"
#include "util/RegularFile.h"

namespace quillot2 {

namespace {

std::string Quoted(const std::string& FileName) {
  return "\"" + EscapeControls(FileName) + "\"";
}

EFileError CannotOpen(const std::string& FileName, const std::string& Why) {
  return EFileError("Cannot open file " + Quoted(FileName) + ". " + Why);
}

std::string ErrnoText(int Err) {
  return std::generic_category().message(Err);
}

// Reads up to N octets at At into Buffer (of room N); gives how many came (fewer only at the end
// of the file). Throws EFileError when the file cannot be read.
std::size_t ReadFully(int Fd, const std::string& FileName, std::uint64_t At, char* Buffer,
                      std::size_t N) {
  std::size_t Got = 0;
  while (Got < N) {
    // pread may give less than asked: with N 16 and 10 octets got, the next round asks for 6 at At
    // + 10.
    const ssize_t R = ::pread(Fd, Buffer + Got, N - Got, static_cast<off_t>(At + Got));
    if (R == 0)
      break;
    if (R < 0) {
      if (errno == EINTR)
        continue;
      throw EFileError("Cannot read file " + Quoted(FileName) + ". " + ErrnoText(errno));
    }
    Got += static_cast<std::size_t>(R);
  }
  return Got;
}

}  // namespace

TMediaFile::TMediaFile(const std::string& FileName) : FName(FileName) {
  int Error = 0;
  FFd = OpenRegularFile(FileName, FSize, Error);
  // A negative descriptor with Error still 0 means the file was refused for its type, not by a
  // system call.
  if (FFd < 0)
    throw CannotOpen(FileName, Error != 0 ? ErrnoText(Error) : std::string("Not a regular file"));
  // A constructor that throws gets no destructor call, so the descriptor must be closed here.
  try {
    char Head[kMediaHeadOctets];
    const std::size_t Got =
        ReadFully(FFd, FileName, 0, Head,
                  static_cast<std::size_t>(std::min<std::uint64_t>(FSize, kMediaHeadOctets)));
    // An empty file gives an empty Head, which matches no row; the kind stays null and only
    // CheckedKind throws for it.
    FKind = MediaKindOf(std::string_view(Head, Got));
  } catch (...) {
    ::close(FFd);
    throw;
  }
}

TMediaFile::~TMediaFile() {
  if (FFd >= 0)
    ::close(FFd);
}

const TMediaKind& TMediaFile::CheckedKind() const {
  if (!FKind)
    throw EFileError(Quoted(FName) + " is not a " + MediaKindNames() + " file");
  // The limit itself is allowed: a PNG of 5242880 octets passes, one of 5242881 throws.
  if (FSize > FKind->SizeLimit)
    throw EFileError(Quoted(FName) + " holds " + std::to_string(FSize) + " octets; " +
                     MediaSizeLimits());
  return *FKind;
}

void TMediaFile::ReadAt(std::uint64_t At, std::size_t N, char* Into) const {
  if (ReadFully(FFd, FName, At, Into, N) < N)
    throw EFileError(Quoted(FName) + " changed while it was sent: it now holds fewer than " +
                     std::to_string(FSize) + " octets");
}

void TMediaFile::CheckUnchanged() const {
  char Extra;
  // Offset FSize is the first octet past the recorded end, so getting even one proves growth.
  if (ReadFully(FFd, FName, FSize, &Extra, 1) != 0)
    throw EFileError(Quoted(FName) + " changed while it was sent: it now holds more than " +
                     std::to_string(FSize) + " octets");
}

}  // namespace quillot2
