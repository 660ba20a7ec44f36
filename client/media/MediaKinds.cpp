#include "media/MediaKinds.h"

#include <algorithm>
#include <vector>

namespace quillot2 {

namespace {

// The service counts its limits in binary megabytes: "File size exceeds 5242880 bytes".
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kImageLimit = 5 * kMiB;
constexpr std::uint64_t kGifLimit = 15 * kMiB;
constexpr std::uint64_t kVideoLimit = 512 * kMiB;
constexpr std::int64_t kImageProcessingS = 60;
constexpr std::int64_t kVideoProcessingS = 600;

constexpr TMediaKind Image(std::string_view Name, std::string_view Mime, std::string_view Magic,
                           std::string_view Tag = {}, std::size_t TagAt = 0,
                           std::size_t MinSize = 0) {
  return {Name,
          Mime,
          Magic,
          Tag,
          TagAt,
          MinSize,
          mcImage,
          "tweet_image",
          kImageLimit,
          kImageLimit,
          kImageProcessingS};
}

// A GIF always goes up chunked: the service's one-request upload is for still images only
// (its media overview), and an animated GIF is processed like a video.
constexpr TMediaKind Gif(std::string_view Magic) {
  return {"GIF", "image/gif", Magic, {}, 0, 0, mcGif, "tweet_gif", 0, kGifLimit, kImageProcessingS};
}

// A video names its container at octet 4: "ftyp" and a brand, or an atom of an older QuickTime
// file.
constexpr TMediaKind Video(std::string_view Name, std::string_view Mime, std::string_view Tag) {
  return {Name,
          Mime,
          {},
          Tag,
          4,
          4 + Tag.size(),
          mcVideo,
          "tweet_video",
          0,
          kVideoLimit,
          kVideoProcessingS};
}
constexpr TMediaKind Mp4(std::string_view FtypBrand) {
  return Video("MP4", "video/mp4", FtypBrand);
}
constexpr TMediaKind Mov(std::string_view Tag) {
  return Video("MOV", "video/quicktime", Tag);
}

// Rows of one name stand together, in the order messages name them. An ISO media file (MP4, MOV)
// names its brand after "ftyp" at octet 4; only the brands of MP4 and QuickTime video are taken,
// so that an HEIF picture or a 3GP clip is not sent as a video. An older QuickTime file begins
// with its movie or data atom instead.
constexpr TMediaKind kMediaKinds[] = {
    Image("PNG", "image/png", "\x89PNG\r\n\x1a\n"),
    Image("JPEG", "image/jpeg", "\xFF\xD8\xFF"),
    Image("WEBP", "image/webp", "RIFF", "WEBP", 8, 12),
    Gif("GIF87a"),
    Gif("GIF89a"),
    Mp4("ftypisom"),
    Mp4("ftypiso2"),
    Mp4("ftypiso4"),
    Mp4("ftypiso5"),
    Mp4("ftypiso6"),
    Mp4("ftypmp41"),
    Mp4("ftypmp42"),
    Mp4("ftypavc1"),
    Mp4("ftypM4V "),
    Mp4("ftypdash"),
    Mov("ftypqt  "),
    Mov("moov"),
    Mov("mdat"),
    Mov("wide"),
};

}  // namespace

const TMediaKind* MediaKindOf(std::string_view Head) {
  for (const TMediaKind& K : kMediaKinds)
    if (Head.size() >= K.MinSize && Head.starts_with(K.Magic) &&
        (K.Tag.empty() ||
         (Head.size() >= K.TagAt + K.Tag.size() && Head.substr(K.TagAt, K.Tag.size()) == K.Tag)))
      return &K;
  return nullptr;
}

std::string MediaKindNames() {
  std::vector<std::string_view> Names;
  for (const TMediaKind& K : kMediaKinds)
    if (std::find(Names.begin(), Names.end(), K.Name) == Names.end())
      Names.push_back(K.Name);
  std::string Text;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    if (I > 0)
      Text += I + 1 == Names.size() ? " or " : ", ";
    Text += Names[I];
  }
  return Text;
}

std::string MediaSizeLimits() {
  auto Limit = [](TMediaClass Class) {
    std::uint64_t L = 0;
    for (const TMediaKind& K : kMediaKinds)
      if (K.Class == Class)
        L = std::max(L, K.SizeLimit);
    return std::to_string(L / kMiB) + " MiB";
  };
  return "images go up to " + Limit(mcImage) + ", GIFs to " + Limit(mcGif) + ", videos to " +
         Limit(mcVideo);
}

std::uint64_t LargestMedia() {
  std::uint64_t Largest = 0;
  for (const TMediaKind& K : kMediaKinds)
    Largest = std::max(Largest, K.SizeLimit);
  return Largest;
}

const char* MediaClassName(TMediaClass Class) {
  switch (Class) {
    case mcImage:
      return "image";
    case mcGif:
      return "GIF";
    case mcVideo:
      return "video";
  }
  return "media";
}

}  // namespace quillot2
