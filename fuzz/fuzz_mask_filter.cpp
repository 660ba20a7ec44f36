// The traffic log's masking filter. The input is any traffic, cut into records where it holds the
// octet 0x00; after it comes a credential in each form the filter knows (a form pair, a JSON
// member, an Authorization header). Neither MaskCredentials over the whole text nor the traffic
// log fed record by record may let that credential through, whatever came before it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzCommon.h"
#include "TrafficLog.h"

using namespace quillot2;

namespace {

const std::string kSecret = "Zq9CredentialValue7Xw";
const char* const kTails[] = {
    "\r\noauth_token_secret=Zq9CredentialValue7Xw&x=1",
    "\r\n{\"access_token\":\"Zq9CredentialValue7Xw\",\"x\":1}",
    "\r\nAuthorization: Bearer Zq9CredentialValue7Xw\r\n",
    "\r\n\r\ncode=Zq9CredentialValue7Xw",
};

std::string ReadAll(const std::string& Name) {
  std::ifstream In(Name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Input(reinterpret_cast<const char*>(Data), Size);
  std::string Whole;
  for (char C : Input)
    if (C != '\0')
      Whole.push_back(C);
  // The credential must come from the tail only (looked for once the cuts are gone: cut octets
  // join up again in the stream).
  if (Whole.find("Zq9") != std::string::npos)
    return 0;

  for (const char* Tail : kTails) {
    if (MaskCredentials(Whole + Tail).find(kSecret) != std::string::npos)
      fuzz::Broken("MaskCredentials let a credential through");
  }

  // The same through the traffic log, record by record, the tail in a record of its own.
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
    Log.DataReceived(std::string(kTails[Size % 4]));
    Log.ConnectionClosed();
    Log.Deactivate();
  }
  if (ReadAll(File).find(kSecret) != std::string::npos)
    fuzz::Broken("the traffic log let a credential through");
  ::unlink(File.c_str());
  return 0;
}
