// What the two media uploads share (MediaUpload.cpp, API 1.1; MediaUpload_v2.cpp, API 2.0): the
// multipart boundary, the file name of a part header, and which path uploads (the file itself:
// MediaFile.h, its kind: MediaKinds.h).
#pragma once

#include <cstddef>
#include <string>

#include "DateText.h"
#include "TQuillot2ClassUnit.h"

namespace quillot2 {

// "--------" followed by the local date-time as "mmddyyhhnnsszzz": 23 characters.
std::string MultipartBoundary(TDateTime Local);

// The file name as a part header carries it: printable ASCII as it stands; any other name as one
// RFC 2047 encoded word of its UTF-8 octets.
std::string PartFileName(const std::string& Name);

// Which way a post's image goes up.
enum TUploadPath : std::uint8_t {
  upApi20,  // API 2.0 is authorized and its scopes hold media.write
  upApi11,  // otherwise API 1.1 is authorized
  upNone,   // neither: the tweet goes out without the image
};
TUploadPath ChooseUploadPath(TAuthState V1, TAuthState V2, const std::string& Scopes);

// The line ahead of the answer when an image could not go up by either path.
extern const char* const kImageNotUploaded;

}  // namespace quillot2
