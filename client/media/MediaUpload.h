// What the two media uploads share (MediaUpload.cpp, API 1.1; MediaUpload_v2.cpp, API 2.0): the
// multipart boundary and the file name of a part header (the file itself: MediaFile.h, its
// kind: MediaKinds.h).
#pragma once

#include <cstddef>
#include <string>

#include "TQuillot2ClassUnit.h"
#include "util/DateText.h"

namespace quillot2 {

// "--------" followed by the local date-time as "mmddyyhhnnsszzz": 23 characters.
std::string MultipartBoundary(TDateTime Local);

// The file name as a part header carries it: printable ASCII as it stands; any other name as one
// RFC 2047 encoded word of its UTF-8 octets.
std::string PartFileName(const std::string& Name);

}  // namespace quillot2
