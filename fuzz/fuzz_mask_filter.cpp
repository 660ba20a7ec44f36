// The traffic log's masking filter. The input is any traffic, cut into records where it holds the
// octet 0x00; after it comes a credential in each form the filter knows (a form pair, a JSON
// member, an Authorization header). Neither MaskCredentials over the whole text nor the traffic
// log fed record by record may let that credential through, whatever came before it. An
// Authorization header is one only in the header section: before it, the input is kept from
// ending the section (no line of it begins with CR or LF).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzCommon.h"
#include "log/TrafficLog.h"

using namespace quillot2;

namespace {

const std::string kSecret = "Zq9CredentialValue7Xw";
constexpr std::size_t kHeaderTail = 2;
const char* const kTails[] = {
    "\r\noauth_token_secret=Zq9CredentialValue7Xw&x=1",
    "\r\n{\"access_token\":\"Zq9CredentialValue7Xw\",\"x\":1}",
    "Authorization: Bearer Zq9CredentialValue7Xw\r\n",
    "\r\n\r\ncode=Zq9CredentialValue7Xw",
};

// Input with every CR or LF that would begin a line taken out (0x00 is no octet of the stream),
// so that it never ends the header section; then a line break unless it ends at a line's start.
std::string StillInHead(const std::string& Input) {
  std::string Out;
  bool LineStart = true;
  for (char C : Input) {
    if (C == '\0') {
      Out.push_back(C);
      continue;
    }
    if (LineStart && (C == '\r' || C == '\n'))
      continue;
    Out.push_back(C);
    LineStart = C == '\n';
  }
  if (!LineStart)
    Out += "\r\n";
  return Out;
}

std::string WithoutCuts(const std::string& Input) {
  std::string Whole;
  for (char C : Input)
    if (C != '\0')
      Whole.push_back(C);
  return Whole;
}

std::string ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Raw(reinterpret_cast<const char*>(Data), Size);
  const std::string Head = StillInHead(Raw);
  // The credential must come from the tail only (looked for once the cuts are gone: cut octets
  // join up again in the stream, and so do the octets around a line break taken out).
  if (WithoutCuts(Raw).find("Zq9") != std::string::npos ||
      WithoutCuts(Head).find("Zq9") != std::string::npos)
    return 0;

  for (std::size_t T = 0; T < std::size(kTails); ++T) {
    const std::string Before = WithoutCuts(T == kHeaderTail ? Head : Raw);
    if (MaskCredentials(Before + kTails[T]).find(kSecret) != std::string::npos)
      fuzz::Broken("MaskCredentials let a credential through");
  }

  // The same through the traffic log, record by record, the tail in a record of its own.
  const std::size_t Tail = Size % std::size(kTails);
  const std::string& Input = Tail == kHeaderTail ? Head : Raw;
  static const std::string File = "fuzz_mask_" + std::to_string(::getpid()) + ".log";
  ::unlink(File.c_str());
  {
    TTrafficLog Log(File);
    if (!Log.Activate())
      fuzz::Broken("the traffic log could not be opened");
    Log.ConnectionOpened();
    std::size_t Start = 0;
    while (Start <= Input.size()) {
      std::size_t End = Input.find('\0', Start);
      if (End == std::string::npos)
        End = Input.size();
      if (End > Start)
        Log.DataReceived(Input.substr(Start, End - Start));
      Start = End + 1;
    }
    Log.DataReceived(std::string(kTails[Tail]));
    Log.ConnectionClosed();
    Log.Deactivate();
  }
  if (ReadAll(File).find(kSecret) != std::string::npos)
    fuzz::Broken("the traffic log let a credential through");
  ::unlink(File.c_str());
  return 0;
}
