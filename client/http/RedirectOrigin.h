// Which redirects the HTTP client follows: the statuses that redirect, and the origin of an
// address, so that a hop is followed only within the request's origin.
#pragma once

#include <string>

namespace quillot2 {

// 301, 302, 303, 307 and 308.
bool IsRedirect(long Status);

// The origin of an absolute URL as curl reads it: scheme and host in lower case and the port
// (the scheme's default when none is written). False when curl cannot read it, or when it
// carries user information, which would make curl send credentials of the answer's choosing.
bool OriginOf(const std::string& Url, std::string& Origin);

}  // namespace quillot2
