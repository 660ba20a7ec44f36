// The media files of the post benchmarks (bench_posts, bench_wan): the four images of the
// four-image post with their types, its alt text and reply, and how a file is written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "TempFiles.h"

namespace quillot2::bench {

struct TPhoto {
  const char* Name;
  const char* Type;
  std::string Magic;
};
inline const std::vector<TPhoto> kPhotos = {
    {"a.png", "image/png", "\x89PNG\r\n\x1a\n"},
    {"b.jpg", "image/jpeg", "\xFF\xD8\xFF\xE0"},
    {"c.webp", "image/webp", std::string("RIFF\0\0\x20\0WEBPVP8 ", 16)},
    {"d.png", "image/png", "\x89PNG\r\n\x1a\n"}};
inline constexpr std::size_t kPhotoSize = std::size_t{2} << 20;
inline const std::string kAltText = "a chart";
inline const std::string kReplyTo = "1001";

// Writes Size octets that do not compress, behind the magic octets of their type, to Name.
inline void WriteMedia(const char* Name, const std::string& Magic, std::size_t Size) {
  std::string Octets(Size, '\0');
  for (std::size_t I = 0; I < Size; ++I)
    Octets[I] = static_cast<char>((I * 2654435761u) >> 13);
  Octets.replace(0, Magic.size(), Magic);
  test::WriteAll(Name, Octets);
}

}  // namespace quillot2::bench
