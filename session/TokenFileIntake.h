// Reading a token file at start so that nothing in it is lost: a file the program cannot take in
// (not JSON, too large, secrets this user's key cannot turn back) is put aside under a name of its
// own before the program goes on without it, and the caller learns what happened to tell the user.
#pragma once

#include <optional>
#include <string>

namespace quillot2::session {

struct TTokenFileIntake {
  // The plain token JSON text to fill the fields from (as LoadTokenFile gives it); std::nullopt
  // when there is nothing to take (no file, or a file put aside whole).
  std::optional<std::string> Json;
  // Why the file could not be taken in as it is, "" when it could: "it is not valid JSON", "it is
  // larger than 1 MiB", or that its protected values cannot be turned back.
  std::string Problem;
  // The name the file was put aside under (set with Problem).
  std::string KeptAs;
};

// Reads FileName for the start of a program. A regular file that is not valid JSON or larger than
// 1 MiB is renamed to "<name>.unreadable-<yyyymmddhhnnss>" and nothing is taken from it; one whose
// protected values cannot be turned back is renamed the same way, and the rest of it (the values
// that can be read) is still taken. Renamed, not copied: the next write of FileName then finds no
// file to keep again. An empty file is taken as empty. Throws std::runtime_error whose message
// starts with the file's name when the file cannot be taken and cannot be put aside (not a regular
// file, no read rights, a JSON value other than an object).
TTokenFileIntake TakeInTokenFile(const std::string& FileName);

}  // namespace quillot2::session
