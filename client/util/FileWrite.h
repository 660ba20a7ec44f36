// Writing files by descriptor: every octet or an error, and the replacement of a whole file in one
// step (a reader sees the old content or the new, never a part).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillot2 {

// Writes every octet, riding out short writes and signals. False with errno set on failure.
bool WriteAll(int Fd, std::string_view Octets);

// The folder part of Path: "." for a bare file name, "/" for a name right under the root.
std::string DirectoryOf(const std::string& Path);

// Makes a finished rename or link in the folder Dir survive a crash. A folder that cannot be
// synced is no error: the file itself is complete either way.
void SyncDirectory(const std::string& Dir);

// The step of writing a file that failed: which step, the file it acted on and the errno it gave.
// The callers turn it into their own messages.
class EFileStep : public std::runtime_error {
 public:
  enum TStep : std::uint8_t { fsCreate, fsWrite, fsFlush, fsClose, fsRename };
  EFileStep(TStep AStep, std::string AFileName, int AErrno);
  TStep Step;
  std::string FileName;
  int Errno;
};

// A new file of mode 0600 beside Path (same folder, unique name "<Path>.tmp-XXXXXX") holding the
// Parts one after another, flushed to disk and closed; gives its name. Throws EFileStep: fsCreate
// with Path when no such file can be made, fsWrite, fsFlush or fsClose with the temporary name,
// which is then removed again.
std::string WriteTempBeside(const std::string& Path, std::initializer_list<std::string_view> Parts);

// True when Name (a bare file name) has the form of WriteTempBeside's temporary files for a
// target named BaseName: BaseName + ".tmp-" + six letters or digits.
bool IsTempNameOf(std::string_view BaseName, std::string_view Name);

// Replaces Path with the Parts one after another: a temporary file beside it (WriteTempBeside) is
// renamed over it and the folder synced. BeforeRename runs once the new content is safely on disk,
// just before the rename; if it throws, that goes to the caller and Path is left as it was. Throws
// EFileStep (fsRename with Path when the rename fails); the temporary file never stays behind.
void ReplaceFileAtomically(const std::string& Path, std::initializer_list<std::string_view> Parts,
                           const std::function<void()>& BeforeRename = {});

}  // namespace quillot2
