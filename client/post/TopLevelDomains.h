// The top-level domains a host name may end in, for the URLs of a tweet's text (TextLength.cpp):
// those of the Public Suffix List (the ICANN and private sections' top-level entries), which
// the build takes from the system's copy (Debian: publicsuffix) into TopLevelDomains.cpp.
#pragma once

#include <string>

namespace quillot2 {

// True when Name (lower case; an internationalised one in its Unicode form) is one.
bool IsKnownTopLevelDomain(const std::string& Name);

}  // namespace quillot2
