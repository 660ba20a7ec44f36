// The one escaping of text from outside for log lines and the terminal (util/ControlText.h).
#include <gtest/gtest.h>

#include <string>

#include "util/ControlText.h"

namespace quillot2 {
namespace {

struct EscapeCase {
  const char* Name;
  // std::string rather than a char pointer, so that a case can hold a NUL: NulAndDel passes its
  // length of 4, and the octets after the NUL are compared as well.
  std::string In;
  std::string Out;
};

class EscapeControlsTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, EscapesEveryControlAndNothingElse) {
  EXPECT_EQ(EscapeControls(GetParam().In), GetParam().Out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeControlsTest,
    testing::Values(
        EscapeCase{"PlainTextStays", "HTTP/1.1 403 Forbidden: \"a\\b\" ~",
                   "HTTP/1.1 403 Forbidden: \"a\\b\" ~"},
        EscapeCase{"Empty", "", ""}, EscapeCase{"TerminalSequence", "a\x1b[2Jb", "a\\x1b[2Jb"},
        EscapeCase{"LineBreaksAndTab", "a\rb\nc\r\nd\te", "a\\x0db\\x0ac\\x0d\\x0ad\\x09e"},
        EscapeCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        EscapeCase{"C1ControlsInUtf8",
                   "a\xC2\x9B"
                   "1m\xC2\x85\xC2\x80\xC2\x9F",
                   "a\\u009b1m\\u0085\\u0080\\u009f"},
        EscapeCase{"BidiControls",
                   "\xE2\x80\xAE"
                   "evil\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
                   "\\u202eevil\\u202a\\u2066\\u2069\\u200e\\u200f\\u061c"},
        EscapeCase{"LineSeparators",
                   "a\xE2\x80\xA8"
                   "b\xE2\x80\xA9",
                   "a\\u2028b\\u2029"},
        // A lone C1 octet is CSI to a terminal in 8-bit mode; any octet that is no part of
        // well-formed UTF-8 is escaped.
        EscapeCase{"MalformedOctets",
                   "a\x9B"
                   "1m\xC3(\xED\xA0\x80",
                   "a\\x9b1m\\xc3(\\xed\\xa0\\x80"},
        EscapeCase{"OtherTextStays",
                   "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0\xE2\x80\x8D",
                   "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xC2\xA0\xE2\x80\x8D"}),
    [](const testing::TestParamInfo<EscapeCase>& I) { return std::string(I.param.Name); });

TEST(EscapeControls, AppendsToWhatIsThere) {
  // Starts with text in place, so that a function which overwrote its target instead of appending
  // would fail.
  std::string Out = "x: ";
  AppendEscapedControls(Out, "\x1b]0;title\x07");
  EXPECT_EQ(Out, "x: \\x1b]0;title\\x07");
}

}  // namespace
}  // namespace quillot2
