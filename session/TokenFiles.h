// The token files "v1_Tokens.json" and "v2_Tokens.json": UTF-8 with a byte-order mark, one compact
// token JSON text, the secret members protected for the current user.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "TQuillot2ClassUnit.h"

namespace quillot2::session {

// The token files' names in the folder a program works in.
inline constexpr char kV1File[] = "v1_Tokens.json";
inline constexpr char kV2File[] = "v2_Tokens.json";

// The file of a generation's token text: kV1File for av11, kV2File for av20.
const char* TokenFileName(TAPIVersion Api);

// Token files are a few hundred bytes; anything far larger is not one and is not read.
inline constexpr std::size_t kMaxTokenFileSize = 1 << 20;

// The members whose values never reach a token file in the clear: the secret members of the
// token texts (TokenMembers.h).
bool IsSecretTokenMember(const std::string& Name);

// The plain token JSON text of a token file: a leading UTF-8 BOM skipped, protected secret member
// values turned back into plain text (plain values taken unchanged; a value that cannot be turned
// back becomes ""). std::nullopt when the file does not exist. Throws std::runtime_error when it
// exists but cannot be read (not a regular file, read error, larger than 1 MiB). Text that is not
// a JSON object is returned as read (the caller's JSON rules decide). Before reading, removes the
// stale temporary files of FileName (RemoveStaleTemporaries).
std::optional<std::string> LoadTokenFile(const std::string& FileName);

// Removes what saves of FileName that were killed midway left behind: in FileName's folder, the
// regular files of the current user named like the temporary files of a save (FileName's own name
// + ".tmp-" + six letters or digits) and last written more than a minute ago (a younger one may
// be the save of another instance running now). Symbolic links, files of other users and anything
// else of such a name are left alone. Never throws.
void RemoveStaleTemporaries(const std::string& FileName);

// Writes Json (a token JSON text) with the secret members (IsSecretTokenMember) protected: EF BB BF
// + compact JSON (member order and escapes of the token JSON text), no line break, replaced
// atomically (0600 temporary file in the same folder, fsync, rename) and readable by the current
// user only. Empty secret values stay "". If the file being replaced holds protected values that
// cannot be turned back with this user's key (or cannot be read at all), it is first kept as
// "<name>.unreadable-<yyyymmddhhnnss>" so nothing is lost. Throws std::runtime_error on failure
// (Json not a JSON object, no key, any file error); the old file is then left as it was.
void SaveTokenFile(const std::string& FileName, const std::string& Json);

// True when FileText (a token file's content, byte-order mark or not) is a JSON object holding a
// protected secret value that this user's key cannot turn back (another account's, a lost key).
bool HoldsValuesNotTurnedBack(const std::string& FileText);

// Keeps the file FileName as "<name>.unreadable-<yyyymmddhhnnss>" (a number appended on a clash)
// and gives that name; FileName itself stays (unless the file system allows no second name, in
// which case it is moved). Throws std::runtime_error on failure.
std::string KeepUnreadableCopy(const std::string& FileName);

}  // namespace quillot2::session
