// A post as a host asks for it: text, media with their alt texts, the tweet it replies to and the
// tweet it quotes, a poll, who may reply, a community, the tweet it edits; the rules it must meet
// before anything is sent (the text's length as the service counts it among them); tweet
// addresses; and the progress of its upload.
// Part of the component's interface (TQuillot2ClassUnit.h includes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quillot2 {

// One file of a post. AltText: what a screen reader says of it; "" for none.
struct TPostMedia {
  std::string FileName;
  std::string AltText;
};

struct TPostRequest {
  TPostRequest() = default;
  // The text, its media, the tweet it replies to and the one it quotes; the other members are
  // set by name.
  TPostRequest(std::string AText, std::vector<TPostMedia> AMedia = {}, std::string AReplyTo = {},
               std::string AQuoteId = {})
      : Text(std::move(AText)),
        Media(std::move(AMedia)),
        ReplyTo(std::move(AReplyTo)),
        QuoteId(std::move(AQuoteId)) {}

  std::string Text;  // may be empty when Media holds a file
  std::vector<TPostMedia> Media;
  std::string ReplyTo;  // the id of the tweet this one answers; "" for none
  std::string QuoteId;  // the id of the tweet this one quotes; "" for none
  // A poll: 2 to 4 choices of 1 to 25 characters each, running PollMinutes (5 to 10080); no
  // choices: no poll. Not together with media.
  std::vector<std::string> PollOptions;
  int PollMinutes = 0;
  // Who may reply: "following", "mentionedUsers", "subscribers" or "verified"; "" for everybody.
  std::string ReplySettings;
  std::string CommunityId;  // the id of the community to post to; "" for none
  // The id of the tweet this one is the new version of (an edit); "" for a new tweet.
  std::string EditOf;
  // The account may post long texts (the service's Premium and PremiumPlus subscriptions): the
  // text's limit is kLongTextLimit instead of kTextLimit.
  bool LongText = false;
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
  pePollOptions,     // a poll of fewer than 2 or more than 4 choices, or one not 1 to 25 long
  pePollMinutes,     // a poll's duration outside 5 to 10080 minutes
  pePollWithMedia,   // a poll together with media
  peReplySettings,   // none of the four reply settings
  peBadCommunityId,  // not a community id (1 to 19 digits)
  peBadEditOf,       // not a tweet id
  peTextTooLong,     // the text counts more than its limit (WeightedLength)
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
// characters (Unicode code points); reply and quote ids of 1 to 19 digits; a poll of 2 to 4
// choices of 1 to 25 characters for 5 to 10080 minutes, without media; one of the four reply
// settings; community and edit ids of 1 to 19 digits; a text whose WeightedLength is within its
// limit (kTextLimit, or kLongTextLimit with LongText). Opens each file (read only, without
// waiting) to read its kind and size. Never throws for a broken rule.
TPostRequestCheck CheckPostRequest(const TPostRequest& Request);

// The limits of a tweet's text as the service counts it (WeightedLength): every account, and the
// accounts that may post long texts.
inline constexpr std::size_t kTextLimit = 280;
inline constexpr std::size_t kLongTextLimit = 25000;
// The bounds of a poll.
inline constexpr std::size_t kMinPollOptions = 2, kMaxPollOptions = 4, kMaxPollOptionChars = 25;
inline constexpr int kMinPollMinutes = 5, kMaxPollMinutes = 10080;

// The length of a tweet's text as the service counts it (its text library's configuration v3):
// the text normalised to NFC; each URL (with or without a scheme, by the library's rules for
// hosts and top-level domains) counts 23; an emoji sequence counts 2; every other code point 1
// when it lies in U+0000-U+10FF, U+2000-U+200D, U+2010-U+201F or U+2032-U+2037, else 2. Text that
// is not UTF-8 counts each octet it cannot read as 2. TextLength.cpp.
std::size_t WeightedLength(const std::string& Text);

// The id in a tweet's id or address: "20", "https://x.com/NAME/status/20",
// "https://twitter.com/NAME/status/20" (also www. and mobile., http: or no scheme),
// "https://x.com/i/web/status/20", each with or without "/", a query or a fragment after the id.
// "" when Text is neither. TweetAddress.cpp.
std::string TweetIdOf(const std::string& Text);
// The address of the tweet Id: "https://x.com/i/web/status/<Id>".
std::string TweetAddress(const std::string& Id);

// The most files a post carries, and the most characters of an alt text.
inline constexpr std::size_t kMaxPostMedia = 4;
inline constexpr std::size_t kMaxAltTextChars = 1000;

// How far the upload of a post has come: its files' octets as they leave (a few events a second),
// then the service's processing of a GIF or video.
enum TPostStage : std::uint8_t { psUploading, psProcessing };

struct TPostProgress {
  TPostStage Stage = psUploading;
  std::size_t MediaIndex = 0;  // which file of the post (its index in Media)
  std::string FileName;        // its name without the folder
  std::uint64_t SentOctets = 0;
  std::uint64_t TotalOctets = 0;  // the file's size
  int ProcessingPercent = 0;      // psProcessing: 0..100 as the service says
  // psUploading: the file's octets a second since its first octet left; 0 while not known.
  std::uint64_t OctetsPerSecond = 0;
};

using TProgressEvent = std::function<void(const TPostProgress&)>;

}  // namespace quillot2
