// One line of standard input, read so that a Ctrl-C ends the wait cleanly and, for secrets, with
// the terminal's echo off (termios), so the value never shows on the screen.
#pragma once

#include <string>

namespace quillot2::session {
class TSignalWatch;
}

namespace quillot2::cli {

using TInterruptWatch = session::TSignalWatch;

enum class TLineResult {
  Line,         // a line (or the text before the end of input) was read
  EndOfInput,   // nothing at all before the end of input
  Interrupted,  // Ctrl-C or SIGTERM
  TooLong,      // more than MaxOctets before the line end
  Failed,       // a read error
};

// Reads from descriptor 0 up to the first line feed (not kept) or the end of input, at most
// MaxOctets. Hidden: when descriptor 0 is a terminal, its echo is off while reading (the line end
// is still echoed) and put back on every path. A carriage return before the line feed is dropped.
TLineResult ReadInputLine(std::string& Line, bool Hidden, const TInterruptWatch& Watch,
                          std::size_t MaxOctets = 4096);

// Reads descriptor 0 to the end of input into Text. False when it holds more than MaxOctets (Text
// is then empty). Throws std::runtime_error on a read error.
bool ReadAllInput(std::string& Text, std::size_t MaxOctets);

// True when descriptor 0 is a terminal (prompts are written only then).
bool InputIsTerminal();

}  // namespace quillot2::cli
