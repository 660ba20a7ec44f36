#include "MediaKinds.h"

#include <algorithm>
#include <vector>

namespace quillot2 {

namespace {

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
constexpr std::uint64_t kImageLimit = 5 * kMB;
constexpr std::uint64_t kGifLimit = 15 * kMB;
constexpr std::uint64_t kVideoLimit = 512 * kMB;
constexpr std::int64_t kImageProcessingS = 60;
constexpr std::int64_t kVideoProcessingS = 600;

// Rows of one name stand together, in the order messages name them. An ISO media file (MP4, MOV)
// names its brand after "ftyp" at octet 4; only the brands of MP4 and QuickTime video are taken,
// so that an HEIF picture or a 3GP clip is not sent as a video. An older QuickTime file begins
// with its movie or data atom instead.
constexpr TMediaKind kMediaKinds[] = {
    {"PNG",
     "image/png",
     "\x89PNG\r\n\x1a\n",
     {},
     0,
     0,
     mcImage,
     "tweet_image",
     kImageLimit,
     kImageLimit,
     kImageProcessingS},
    {"JPEG",
     "image/jpeg",
     "\xFF\xD8\xFF",
     {},
     0,
     0,
     mcImage,
     "tweet_image",
     kImageLimit,
     kImageLimit,
     kImageProcessingS},
    {"WEBP", "image/webp", "RIFF", "WEBP", 8, 12, mcImage, "tweet_image", kImageLimit, kImageLimit,
     kImageProcessingS},
    {"GIF",
     "image/gif",
     "GIF87a",
     {},
     0,
     0,
     mcGif,
     "tweet_gif",
     kImageLimit,
     kGifLimit,
     kImageProcessingS},
    {"GIF",
     "image/gif",
     "GIF89a",
     {},
     0,
     0,
     mcGif,
     "tweet_gif",
     kImageLimit,
     kGifLimit,
     kImageProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypisom",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypiso2",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypiso4",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypiso5",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypiso6",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypmp41",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypmp42",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypavc1",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypM4V ",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MP4",
     "video/mp4",
     {},
     "ftypdash",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MOV",
     "video/quicktime",
     {},
     "ftypqt  ",
     4,
     12,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MOV",
     "video/quicktime",
     {},
     "moov",
     4,
     8,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MOV",
     "video/quicktime",
     {},
     "mdat",
     4,
     8,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
    {"MOV",
     "video/quicktime",
     {},
     "wide",
     4,
     8,
     mcVideo,
     "tweet_video",
     0,
     kVideoLimit,
     kVideoProcessingS},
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
    return std::to_string(L / kMB) + " MB";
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
