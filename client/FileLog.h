// Whole-file writes and appends of the component's files, named relative to the working directory.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quillot2 {

// Appends Text's octets (UTF-8, never a byte-order mark) to FileName, creating it (0600) when
// missing. Other processes may read but not write during the append. A FileName that is a
// symbolic link, FIFO or device is left alone and nothing is appended (OpenLogFile). Throws
// std::runtime_error on other failures.
void AppendToFile(const std::string& FileName, const std::string& Text);
// The same for the Parts one after another, written in one append without joining them first (a
// record may hold a whole answer).
void AppendToFile(const std::string& FileName, std::initializer_list<std::string_view> Parts);

// Replaces FileName atomically with EF BB BF + Text: a 0600 temporary file in the same folder,
// written, flushed to disk and renamed over the old one. Throws std::runtime_error on failure.
void WriteFileWithBomAtomic(const std::string& FileName, const std::string& Text);

// Local "yyyy-mm-dd hh:nn:ss" of now.
std::string LocalTimeStamp();

}  // namespace quillot2
