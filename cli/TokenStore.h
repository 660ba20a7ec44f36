// The command line's side of the token files "v1_Tokens.json" and "v2_Tokens.json": the same
// files, format and per-user protection as the window program (desktop/core), so that a file
// written by one front end is read by the other.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TQuillot2ClassUnit.h"

namespace quillot2::cli {

inline constexpr char kV1File[] = "v1_Tokens.json";
inline constexpr char kV2File[] = "v2_Tokens.json";

// The token JSON text of a token file in the working directory, secrets turned back into plain
// text; "" when there is no such file. Throws std::runtime_error when the file cannot be read or
// does not hold a JSON object.
std::string ReadTokenText(const char* FileName);

// Gives the client both token files, as the window program does at its start (the property
// writes, which also derive the authorization states). Throws std::runtime_error as above.
void LoadTokens(TQuillot2& Client);

// Writes a token JSON text to its file, secrets protected, replaced atomically. Throws
// std::runtime_error on failure (the old file then stays as it was).
void WriteTokenText(const char* FileName, const std::string& Json);

// The string value of member Name of a token JSON text, "" when there is none.
std::string TokenMember(const std::string& Json, const char* Name);

// Json (or, when empty, Template) with the members of Changes set to their values, each in its
// place when present, added at the end otherwise; every other member stays as it was.
std::string WithTokenMembers(const std::string& Json, const std::string& Template,
                             const std::vector<std::pair<std::string, std::string>>& Changes);

// Token JSON texts of a client that holds nothing, i.e. the member sets and order of the files.
std::string EmptyTokenText_v1();
std::string EmptyTokenText_v2();

}  // namespace quillot2::cli
