/*
 * Builds the command line's messages and writes them out. Say escapes its line and sends it to
 * standard error; Fail and Usage go through it and return an exit code that a command can pass on.
 * WriteResult goes past stdio straight to the descriptor and takes its line as it is, without
 * Printable.
 */
#include "Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Commands.h"
#include "util/ControlText.h"

namespace quillot2::cli {

std::string FirstCharacters(const std::string& Key, std::size_t Keep, std::size_t& Count) {
  std::string Head;
  Count = 0;
  for (std::size_t I = 0; I < Key.size(); ++I) {
    // Octets of the form 10xxxxxx continue a UTF-8 character and are not counted: "é" (C3 A9)
    // raises Count once.
    const bool Starts = (static_cast<unsigned char>(Key[I]) & 0xC0) != 0x80;
    if (Starts)
      ++Count;
    // Continuation octets leave Count as it is, so a kept character stays whole. The loop goes on
    // past Keep because Count covers the whole text.
    if (Count <= Keep)
      Head += Key[I];
  }
  return Head;
}

std::string Printable(const std::string& Text) {
  return EscapeControls(Text);
}

void Say(const std::string& Line) {
  std::fputs((Printable(Line) + "\n").c_str(), stderr);
}

bool WriteResult(const std::string& Line) {
  if (std::fflush(stdout) != 0)
    return false;
  const std::string Text = Line + "\n";
  std::size_t Done = 0;
  while (Done < Text.size()) {
    // One write may take only a part; Done marks where the next begins.
    const ssize_t N = ::write(STDOUT_FILENO, Text.data() + Done, Text.size() - Done);
    if (N < 0 && errno == EINTR)
      continue;
    if (N <= 0)
      return false;
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

int Fail(const std::string& Message) {
  Say("tquillot2: " + Message);
  return kExitFailed;
}

int Usage(const std::string& Message, const std::string& Command) {
  Say("tquillot2: " + Message);
  Say("usage: tquillot2 " + (Command.empty() ? std::string("COMMAND") : Command) +
      " ...  (tquillot2 help" + (Command.empty() ? std::string() : " " + Command) + " tells more)");
  return kExitUsage;
}

std::string KeyText(const std::string& Key) {
  if (Key.empty())
    return "not set";
  std::size_t Count = 0;
  const std::string Head = FirstCharacters(Key, 4, Count);
  return Head + "... (" + std::to_string(Count) + " characters)";
}

std::string SecretText(const std::string& Secret) {
  if (Secret.empty())
    return "not set";
  std::size_t Count = 0;
  FirstCharacters(Secret, 0, Count);
  return "set (" + std::to_string(Count) + " characters)";
}

std::string Duration(std::int64_t Ms) {
  std::int64_t S = Ms / 1000;
  const std::int64_t Days = S / 86400;
  const std::int64_t Hours = S % 86400 / 3600;
  const std::int64_t Minutes = S % 3600 / 60;
  const std::int64_t Seconds = S % 60;
  std::string Out;
  // Only the larger units appear: 93784000 ms is 93784 s, which gives "1 d 2 h" and drops 3 min 4
  // s.
  if (Days)
    Out += std::to_string(Days) + " d ";
  if (Days || Hours)
    Out += std::to_string(Hours) + " h ";
  if (!Days)
    Out += std::to_string(Minutes) + " min ";
  if (!Days && !Hours)
    Out += std::to_string(Seconds) + " s ";
  // Days or minutes are always written, so there is a trailing blank to remove.
  Out.pop_back();
  return Out;
}

std::string Trimmed(const std::string& Text) {
  const std::size_t B = Text.find_first_not_of(" \t");
  const std::size_t E = Text.find_last_not_of(" \t");
  return B == std::string::npos ? std::string() : Text.substr(B, E - B + 1);
}

}  // namespace quillot2::cli
