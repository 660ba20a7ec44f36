// A post as a host asks for it: text, media with their alt texts, the tweet it replies to and the
// tweet it quotes; the rules it must meet before anything is sent; and the progress of its upload.
// Part of the component's interface (TQuillot2ClassUnit.h includes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillot2 {

// One file of a post. AltText: what a screen reader says of it; "" for none.
struct TPostMedia {
  std::string FileName;
  std::string AltText;
};

struct TPostRequest {
  std::string Text;  // may be empty when Media holds a file
  std::vector<TPostMedia> Media;
  std::string ReplyTo;  // the id of the tweet this one answers; "" for none
  std::string QuoteId;  // the id of the tweet this one quotes; "" for none
};

// What is wrong with a post request (the first rule it breaks, in this order).
enum TPostRequestError : std::uint8_t {
  peNone,
  peEmpty,           // neither text nor media
  peTooManyMedia,    // more than 4 files
  peFileUnreadable,  // a file cannot be opened or read, or is no regular file
  peNotMedia,        // a file is none of the kinds taken (by its first octets)
  peTooLarge,        // a file is larger than its kind allows
  peAltTextTooLong,  // more than 1,000 characters, or not UTF-8
  peMixedMedia,      // a GIF or a video together with other files
  peBadReplyTo,      // not a tweet id (1 to 19 digits)
  peBadQuoteId,      // not a tweet id
};

struct TPostRequestCheck {
  TPostRequestError Error = peNone;
  std::string Message;  // for the user; "" when the request may go
  // The media file the message is about (its index in Media); -1 for none.
  int MediaIndex = -1;
  explicit operator bool() const { return Error == peNone; }
};

// Checks the rules of a post before anything is sent: text or media; 1 to 4 images (PNG, JPEG,
// WEBP), or one GIF, or one video (MP4 or MOV), told by their first octets and never mixed;
// images up to 5 MiB, a GIF up to 15 MiB, a video up to 512 MiB; alt texts of at most 1,000
// characters (Unicode code points); reply and quote ids of 1 to 19 digits. Opens each file (read
// only, without waiting) to read its kind and size. Never throws for a broken rule.
TPostRequestCheck CheckPostRequest(const TPostRequest& Request);

// The most files a post carries, and the most characters of an alt text.
inline constexpr std::size_t kMaxPostMedia = 4;
inline constexpr std::size_t kMaxAltTextChars = 1000;

// How far the upload of a post has come: its files' octets sent of all of them, then the
// service's processing of a GIF or video.
enum TPostStage : std::uint8_t { psUploading, psProcessing };

struct TPostProgress {
  TPostStage Stage = psUploading;
  std::size_t MediaIndex = 0;  // which file of the post (its index in Media)
  std::string FileName;        // its name without the folder
  std::uint64_t SentOctets = 0;
  std::uint64_t TotalOctets = 0;  // the file's size
  int ProcessingPercent = 0;      // psProcessing: 0..100 as the service says
};

using TProgressEvent = std::function<void(const TPostProgress&)>;

}  // namespace quillot2
