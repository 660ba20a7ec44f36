// Small POSIX file helpers for files that hold secrets: bounded reads, atomic replacement and
// exclusive creation, all readable by the current user only. The folder part of a path and the
// plain writing steps are the client's (util/FileWrite.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quillot2::session::fileutil {

// Whole content of a regular file of at most MaxBytes. std::nullopt when the path does not exist;
// std::runtime_error when it exists but is no regular file, cannot be read or is too large.
std::optional<std::string> ReadSmallFile(const std::string& Path, std::size_t MaxBytes);

// Replaces Path with Bytes: a 0600 temporary file in the same folder is written, flushed to disk
// and renamed over Path, so Path holds the old or the new content, never a part. BeforeRename runs
// once the new content is safely on disk, just before the rename; if it throws, Path is left as it
// was. Throws std::runtime_error on failure and removes the temporary file.
void ReplaceFile(const std::string& Path, const std::string& Bytes,
                 const std::function<void()>& BeforeRename = {});

// Creates Path with Bytes (0600) atomically, unless Path already exists. Gives false, leaving the
// existing file untouched, when it does. Throws std::runtime_error on other failures.
bool CreateFileExclusively(const std::string& Path, const std::string& Bytes);

// Keeps the file at Path under the name Copy too (a hard link, or a renamed file where links are
// not possible). Gives false when Copy already exists. Throws std::runtime_error otherwise.
bool KeepCopy(const std::string& Path, const std::string& Copy);

// Makes the folder (and missing parents) with mode 0700; an existing last folder is narrowed to
// 0700. Throws std::runtime_error on failure.
void MakePrivateDir(const std::string& Path);

// Takes from the file or folder at Path every permission bit outside Allowed (0600 for a file,
// 0700 for a folder), when it belongs to the current user: one made by hand or by an older
// version may let others in. Leaves anything else as it is; never throws.
void NarrowMode(const std::string& Path, unsigned Allowed);

// "<what> <path>: <strerror>" for exception messages.
std::string ErrorText(const std::string& What, const std::string& Path, int Errno);

}  // namespace quillot2::session::fileutil
