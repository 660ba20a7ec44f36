// What tquillot2 writes: the result on standard output, everything else (progress, notes, errors,
// usage lines) on standard error, with text from outside made safe for a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillot2::cli {

// Text from outside (the service's status line, a file name) made safe for a terminal: control
// characters, which would let it move the cursor or rewrite what the user sees, C1 and bidi
// controls included, become escapes such as \x1b and \u202e (util/ControlText.h).
std::string Printable(const std::string& Text);

// One line on standard error.
void Say(const std::string& Line);

// One line of the result (Line and a line feed) on standard output, written through at once
// (what standard output held before it first) and whole: a signal that interrupts the write does
// not cut it short, as it would stdio's buffer. A posted tweet's id is thus out before the watch
// of signals ends and a signal could end the run. False when standard output cannot take it.
bool WriteResult(const std::string& Line);

// "tquillot2: Message" on standard error; gives kExitFailed.
int Fail(const std::string& Message);

// The reason and a usage line for Command ("" for any) on standard error; gives kExitUsage.
int Usage(const std::string& Message, const std::string& Command = {});

// The first Keep characters (code points) of Text; Count: how many it holds.
std::string FirstCharacters(const std::string& Text, std::size_t Keep, std::size_t& Count);

// A key as status shows it: its first 4 characters and its length, or "not set".
std::string KeyText(const std::string& Key);

// A secret as status shows it: only whether it is set, and its length.
std::string SecretText(const std::string& Secret);

// A span of milliseconds as "1 d 2 h", "3 h 0 min", "5 min 7 s".
std::string Duration(std::int64_t Ms);

// Text without the blanks and tabs at its ends.
std::string Trimmed(const std::string& Text);

}  // namespace quillot2::cli
