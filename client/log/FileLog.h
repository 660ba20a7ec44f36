// Whole-file writes and appends of the component's files, and where they go.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillot2 {

// The four files the client writes, in the folder its LogFolder names.
inline constexpr const char* kTrafficLogFile = "HttpLog.txt";
inline constexpr const char* kErrorLogFile = "HttpError.log";
inline constexpr const char* kTokenAnswerFile = "Tokens_v2.txt";
inline constexpr const char* kTweetLogFile = "Twitter.log";

// The size at which a log of the client ("HttpLog.txt", "HttpError.log") is moved aside to its
// one previous generation ("HttpLog.1.txt", "HttpError.1.log") and begun anew.
inline constexpr std::uint64_t kLogRotateOctets = std::uint64_t{16} << 20;

// Name in Folder: Name itself for "" and "." (the working directory, so that messages name the file
// as they always did), otherwise Folder, "/" unless it ends in one, and Name.
std::string FileInFolder(const std::string& Folder, const char* Name);

// A local file that cannot be read or written, or that is refused before anything is sent (an
// image the service would not take). A failed request of its operation, of kind "local file".
class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends Text's octets (UTF-8, never a byte-order mark) to FileName, creating it (0600) when
// missing. Other processes may read but not write during the append. A FileName that is a
// symbolic link, FIFO or device is left alone and nothing is appended (OpenLogFile): gives false
// then, true after the append. Throws EFileError on other failures.
bool AppendToFile(const std::string& FileName, const std::string& Text);
// The same for the Parts one after another, written in one append without joining them first (a
// record may hold a whole answer).
bool AppendToFile(const std::string& FileName, std::initializer_list<std::string_view> Parts);

// The same for a log that stays bounded: a file that holds RotateOctets or more is moved aside to
// its previous generation first (MoveAsideWhenFull, util/LogFile.h) and the text goes to a new
// one. Throws EFileError as well when the full file cannot be moved aside (nothing appended).
bool AppendToLog(const std::string& FileName, std::string_view Text, std::uint64_t RotateOctets);

// Replaces FileName atomically with EF BB BF + Text: a 0600 temporary file in the same folder,
// written, flushed to disk and renamed over the old one. Throws EFileError on failure.
void WriteFileWithBomAtomic(const std::string& FileName, const std::string& Text);

// Local "yyyy-mm-dd hh:nn:ss" of now.
std::string LocalTimeStamp();

}  // namespace quillot2
