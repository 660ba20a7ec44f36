// The media a post may carry, as one table: how a file of each kind begins, what the upload calls
// it, how large it may be and which way it goes up. The upload of both API generations and the
// post request's rules read it; nothing else decides what a file is.
//
// Checked against the service's API description (OpenAPI 2.167): InitializeMediaUploadRequest's
// media_type and media_category enums and total_bytes, MediaUploadRequest's media_category; the
// sizes and kinds a tweet takes are the service's media best practices (images 5 MiB, GIFs 15 MiB,
// videos 512 MiB; JPEG, PNG, WEBP and GIF images, MP4 and MOV videos).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillot2 {

// What a post may combine: 1 to 4 images, or one GIF, or one video.
enum TMediaClass : std::uint8_t { mcImage, mcGif, mcVideo };

struct TMediaKind {
  std::string_view Name;  // for messages that name the kinds taken
  std::string_view MimeType;
  // The octets the file begins with; then further octets Tag at TagAt (a RIFF container names
  // its format there, an ISO media file its brand); MinSize: the fewest octets of such a file.
  std::string_view Magic;
  std::string_view Tag;
  std::size_t TagAt;
  std::size_t MinSize;
  TMediaClass Class;
  std::string_view Category;  // media_category of the upload
  // Up to OneShotLimit octets a file goes up in one multipart request, above that (up to
  // SizeLimit) in the chunked form; 0: always chunked.
  std::uint64_t OneShotLimit;
  std::uint64_t SizeLimit;
  // How long the service may take to process it before the post gives up.
  std::int64_t ProcessingLimitS;
};

// The octets MediaKindOf needs to tell every kind of the table.
inline constexpr std::size_t kMediaHeadOctets = 16;

// The kind of a file by its first octets (at least kMediaHeadOctets of them when the file has
// that many); null for none of the table.
const TMediaKind* MediaKindOf(std::string_view Head);

// "PNG, JPEG, WEBP, GIF, MP4 or MOV": the names of the table, each once.
std::string MediaKindNames();

// "images go up to 5 MiB, GIFs to 15 MiB, videos to 512 MiB".
std::string MediaSizeLimits();

// The largest file of any kind.
std::uint64_t LargestMedia();

// What a class is called in messages: "image", "GIF", "video".
const char* MediaClassName(TMediaClass Class);

}  // namespace quillot2
