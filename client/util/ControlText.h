// Text from outside (a status line, a service's error text, a file name) made safe for a log line
// and a terminal: nothing in it can end the line, move the cursor, recolour the screen or turn
// the text around. The one escaping of the component, the session library and the command line.
#pragma once

#include <string>
#include <string_view>

namespace quillot2 {

// Appends Text to Out with every control character written as an escape, in lower-case hex:
// C0 controls and DEL as \xHH (so CR, LF and ESC as \x0d, \x0a, \x1b); C1 controls (U+0080 to
// U+009F), the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) and the line and paragraph separators (U+2028, U+2029) as \uHHHH; every octet that is
// no part of a well-formed UTF-8 sequence as \xHH (a lone 0x9B is a terminal's CSI). Everything
// else is copied as it is.
void AppendEscapedControls(std::string& Out, std::string_view Text);

// Text with its control characters escaped as AppendEscapedControls does.
std::string EscapeControls(std::string_view Text);

}  // namespace quillot2
