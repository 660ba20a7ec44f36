#include "http/ServiceReason.h"

#include <vector>

#include "token/JsonText.h"
#include "util/Ascii.h"
#include "util/ControlText.h"
#include "util/Utf8.h"

namespace quillot2 {

namespace {

// The string value of member Name of Obj; null when there is none or it is no string.
const rapidjson::Value* StringMember(const rapidjson::Value& Obj, const char* Name) {
  if (!Obj.IsObject())
    return nullptr;
  const auto It = Obj.FindMember(Name);
  if (It == Obj.MemberEnd() || !It->value.IsString() || It->value.GetStringLength() == 0)
    return nullptr;
  return &It->value;
}

std::string Text(const rapidjson::Value& V) {
  return std::string(V.GetString(), V.GetStringLength());
}

// Adds Piece unless it is already there (a problem's detail often repeats its one error).
void AddPiece(std::vector<std::string>& Pieces, std::string Piece) {
  for (const std::string& P : Pieces)
    if (P == Piece)
      return;
  Pieces.push_back(std::move(Piece));
}

}  // namespace

std::string CutReason(const std::string& Text, std::size_t MaxChars) {
  std::size_t Chars = 0;
  std::size_t At = 0;
  while (At < Text.size()) {
    const std::size_t Len = Utf8SequenceLength(std::string_view(Text).substr(At));
    At += Len == 0 ? 1 : Len;
    ++Chars;
  }
  if (Chars <= MaxChars)
    return Text;
  // Room for the "..." that marks the cut.
  const std::size_t Keep = MaxChars > 3 ? MaxChars - 3 : 0;
  std::size_t End = 0;
  for (std::size_t N = 0; N < Keep && End < Text.size(); ++N) {
    const std::size_t Len = Utf8SequenceLength(std::string_view(Text).substr(End));
    End += Len == 0 ? 1 : Len;
  }
  // An escape ("\x1b", "\u202e") is never cut in two: the cut moves before its backslash.
  const std::size_t Slash = Text.rfind('\\', End == 0 ? 0 : End - 1);
  if (Slash != std::string::npos && End - Slash < 6 && Slash + 1 < Text.size() &&
      (Text[Slash + 1] == 'x' || Text[Slash + 1] == 'u')) {
    const std::size_t EscapeEnd = Slash + (Text[Slash + 1] == 'x' ? 4 : 6);
    if (EscapeEnd > End)
      End = Slash;
  }
  return Text.substr(0, End) + "...";
}

std::string BoundedServiceText(std::string_view Text, std::size_t MaxChars) {
  // Each character kept is at most 4 octets; twice that leaves room for the cut to show, since
  // octets beyond the cut only ever make more characters.
  const std::size_t Enough = 8 * MaxChars + 8;
  return CutReason(EscapeControls(Text.substr(0, Enough)), MaxChars);
}

std::string StatusWithReason(const std::string& Line, const std::string& Reason) {
  const std::string StatusLine = Line.size() > kMaxReasonChars ? BoundedServiceText(Line) : Line;
  if (Reason.empty())
    return StatusLine;
  // "HTTP/1.1 401 Unauthorized": the phrase follows the version and the code.
  const std::size_t Version = StatusLine.find(' ');
  const std::size_t Code =
      Version == std::string::npos ? Version : StatusLine.find(' ', Version + 1);
  if (Code != std::string::npos &&
      EqualsIgnoringAsciiCase(std::string_view(StatusLine).substr(Code + 1), Reason))
    return StatusLine;
  return StatusLine + ": " + Reason;
}

TServiceReason ReadServiceReason(std::string_view Body) {
  TServiceReason R;
  try {
    rapidjson::Document Doc;
    if (Body.empty() || !ParseJson(std::string(Body), Doc) || !Doc.IsObject())
      return R;
    std::vector<std::string> Pieces;
    if (const rapidjson::Value* Detail = StringMember(Doc, "detail"))
      AddPiece(Pieces, Text(*Detail));
    else if (const rapidjson::Value* Title = StringMember(Doc, "title"))
      AddPiece(Pieces, Text(*Title));
    if (const auto Errors = Doc.FindMember("errors");
        Errors != Doc.MemberEnd() && Errors->value.IsArray())
      for (const rapidjson::Value& E : Errors->value.GetArray())
        if (const rapidjson::Value* Message = StringMember(E, "message"))
          AddPiece(Pieces, Text(*Message));
    if (const rapidjson::Value* Error = StringMember(Doc, "error")) {
      R.OAuthError = Text(*Error).substr(0, 64);
      if (const rapidjson::Value* Description = StringMember(Doc, "error_description"))
        AddPiece(Pieces, Text(*Description));
      else
        AddPiece(Pieces, Text(*Error));
    }
    std::string Joined;
    for (const std::string& P : Pieces) {
      if (!Joined.empty())
        Joined += "; ";
      Joined += P;
      // Enough to fill the reason: the rest of a long list is cut anyway.
      if (Joined.size() > 8 * kMaxReasonChars)
        break;
    }
    R.Text = BoundedServiceText(Joined);
    R.OAuthError = EscapeControls(R.OAuthError);
  } catch (...) {
    R = {};
  }
  return R;
}

}  // namespace quillot2
