// A folder for a client's logs in which its traffic log cannot be opened: a folder stands where
// HttpLog.txt would be, so the client sends its requests unlogged (as it does whenever that file
// cannot be opened) and writes its other logs there as usual. The benchmarks compare a post with
// its traffic log and without it this way; closing the log of a made client does not last, since
// the client opens it again at each request.
#pragma once

#include <filesystem>
#include <string>

namespace quillot2::bench {

inline std::string UnloggedFolder(const std::string& Parent) {
  const std::string Folder = Parent + "/unlogged";
  std::filesystem::create_directories(Folder + "/HttpLog.txt");
  return Folder;
}

}  // namespace quillot2::bench
