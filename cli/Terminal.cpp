/*
 * Reads standard input straight from descriptor 0, either whole or one line at a time.
 * ReadInputLine waits on the input and the signal watch together, while a TEchoOff object restores
 * the terminal at whichever return is taken. As no buffer is kept between calls, the next read
 * starts right after the line end.
 */
#include "Terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "Interrupt.h"

namespace quillot2::cli {

namespace {

// Echo off for the lifetime of the object, when descriptor 0 is a terminal.
class TEchoOff {
 public:
  explicit TEchoOff(bool Wanted) {
    // tcgetattr fails when descriptor 0 is no terminal; FActive then stays false and the
    // destructor changes nothing.
    if (!Wanted || ::tcgetattr(0, &FSaved) != 0)
      return;
    termios Quiet = FSaved;
    Quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    Quiet.c_lflag |= ECHONL;
    // TCSAFLUSH also discards input typed but not yet read, both here and on restoring.
    FActive = ::tcsetattr(0, TCSAFLUSH, &Quiet) == 0;
  }
  ~TEchoOff() {
    if (FActive)
      ::tcsetattr(0, TCSAFLUSH, &FSaved);
  }
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
  termios FSaved{};
  bool FActive = false;
};

}  // namespace

bool InputIsTerminal() {
  return ::isatty(0) == 1;
}

bool ReadAllInput(std::string& Text, std::size_t MaxOctets) {
  Text.clear();
  char Buffer[8192];
  for (;;) {
    const ssize_t Got = ::read(0, Buffer, sizeof Buffer);
    if (Got < 0) {
      if (errno == EINTR)
        continue;
      throw std::runtime_error(std::string("standard input cannot be read: ") +
                               std::strerror(errno));
    }
    if (Got == 0)
      return true;
    // Tested before appending, so Text never outgrows the limit; exactly MaxOctets is still
    // accepted.
    if (Text.size() + static_cast<std::size_t>(Got) > MaxOctets) {
      Text.clear();
      return false;
    }
    Text.append(Buffer, static_cast<std::size_t>(Got));
  }
}

TLineResult ReadInputLine(std::string& Line, bool Hidden, const TInterruptWatch& Watch,
                          std::size_t MaxOctets) {
  Line.clear();
  TEchoOff Echo(Hidden);
  bool Any = false;
  for (;;) {
    pollfd Fds[2] = {{0, POLLIN, 0}, {Watch.Fd(), POLLIN, 0}};
    const int N = ::poll(Fds, 2, -1);
    // Looked at before N, since a signal can make poll fail with EINTR; a pending interrupt also
    // wins over waiting input.
    if (Watch.Pending())
      return TLineResult::Interrupted;
    if (N < 0) {
      if (errno == EINTR)
        continue;
      return TLineResult::Failed;
    }
    // Hang-up and error go on to read, which reports them as end of input or failure; otherwise
    // the loop would spin.
    if (!(Fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
      continue;
    // One octet at a time: nothing after the line end is taken from the input.
    char C = 0;
    const ssize_t Got = ::read(0, &C, 1);
    if (Got < 0) {
      if (errno == EINTR || errno == EAGAIN)
        continue;
      return TLineResult::Failed;
    }
    if (Got == 0)
      break;
    // Tells an empty line from the end of input: a lone line feed gives Line with empty text.
    Any = true;
    if (C == '\n')
      break;
    // The line feed was handled above, so a line of exactly MaxOctets passes; a carriage return
    // counts towards the limit.
    if (Line.size() >= MaxOctets) {
      Line.clear();
      return TLineResult::TooLong;
    }
    Line.push_back(C);
  }
  if (!Line.empty() && Line.back() == '\r')
    Line.pop_back();
  return Any ? TLineResult::Line : TLineResult::EndOfInput;
}

}  // namespace quillot2::cli
