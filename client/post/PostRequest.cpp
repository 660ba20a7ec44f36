// The rules of a post request, checked before anything is sent, and the body of its tweet.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaFile.h"
#include "post/PostBody.h"
#include "post/PostRequest.h"
#include "token/JsonText.h"
#include "util/ControlText.h"
#include "util/Utf8.h"

namespace quillot2 {

namespace {

// Unicode characters of well-formed UTF-8 Text; -1 when it is not well formed.
long CodePoints(const std::string& Text) {
  // Checked first because the count below only means characters in well-formed text. The -1 stays
  // distinct from 0, which is the count of an empty text.
  if (!IsValidUtf8(Text))
    return -1;
  // Counts the octets that begin a character by skipping continuation octets (10xxxxxx). "é" is C3
  // A9: C3 counts, A9 masks to 0x80 and does not, so the result is 1.
  return static_cast<long>(std::count_if(Text.begin(), Text.end(), [](char C) {
    return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  }));
}

// Error must not be peNone, or the result would convert to true. Index stays -1 unless the rule
// concerns one media file.
TPostRequestCheck Broken(TPostRequestError Error, std::string Message, int Index = -1) {
  return {Error, std::move(Message), Index};
}

// "file 2 (clip.mp4)": which file a message is about, counted from 1 as the user gave them.
std::string FileLabel(const TPostRequest& R, std::size_t I) {
  // The folder is left out of the message, and control characters in the name are escaped.
  return "file " + std::to_string(I + 1) + " (" +
         EscapeControls(std::filesystem::path(R.Media[I].FileName).filename().string()) + ")";
}

}  // namespace

bool IsAltText(const std::string& Text) {
  const long Chars = CodePoints(Text);
  return Chars >= 0 && static_cast<std::size_t>(Chars) <= kMaxAltTextChars;
}

// A test of form only: the id stays text and is never converted, so leading zeros pass. Community
// and edit ids go through it too, as does the id PostedTweetId reads from an answer.
bool IsTweetId(const std::string& Id) {
  return !Id.empty() && Id.size() <= 19 &&
         std::all_of(Id.begin(), Id.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Returns at the first broken rule, so the order of the blocks decides which error the host sees.
// Post and RunPost sort the result by its code: unreadable, unknown or too large files become
// local file errors, the rest bad requests.
TPostRequestCheck CheckPostRequest(const TPostRequest& Request) {
  const std::size_t Count = Request.Media.size();
  // Only text and media count here: a poll with an empty text and no file is refused as empty.
  if (Request.Text.empty() && Count == 0)
    return Broken(peEmpty, "nothing to post: give a text or a media file");
  // Comes before the loop, so with five files none is opened.
  if (Count > kMaxPostMedia)
    return Broken(peTooManyMedia, "a post carries at most " + std::to_string(kMaxPostMedia) +
                                      " images; " + std::to_string(Count) + " were given");

  std::vector<TMediaClass> Classes;
  for (std::size_t I = 0; I < Count; ++I) {
    const int Index = static_cast<int>(I);
    // Declared outside the try, which covers the opening alone, and released at the end of each
    // round, so one file at a time is held.
    std::unique_ptr<TMediaFile> File;
    try {
      File = std::make_unique<TMediaFile>(Request.Media[I].FileName);
    } catch (const std::exception& E) {
      return Broken(peFileUnreadable, E.what(), Index);
    }
    const TMediaKind* Kind = File->Kind();
    if (!Kind)
      return Broken(peNotMedia, FileLabel(Request, I) + " is not a " + MediaKindNames() + " file",
                    Index);
    // The limit depends on the kind found, so the kind must be known first. A file of exactly the
    // limit passes.
    if (File->Size() > Kind->SizeLimit)
      return Broken(peTooLarge,
                    FileLabel(Request, I) + " holds " + std::to_string(File->Size()) + " octets; " +
                        MediaSizeLimits(),
                    Index);
    // An absent alt text counts 0 and passes. Bad UTF-8 and excess length share one error code;
    // the message tells them apart.
    const long Chars = CodePoints(Request.Media[I].AltText);
    if (Chars < 0 || static_cast<std::size_t>(Chars) > kMaxAltTextChars)
      return Broken(peAltTextTooLong,
                    "the alt text of " + FileLabel(Request, I) +
                        (Chars < 0 ? " is not UTF-8 text"
                                   : " has " + std::to_string(Chars) + " characters; at most " +
                                         std::to_string(kMaxAltTextChars) + " are taken"),
                    Index);
    Classes.push_back(Kind->Class);
  }
  // Runs after each file has passed its own rules. An image followed by a GIF is reported at index
  // 1, "one of 2 files"; two images pass, and so does a lone video.
  for (std::size_t I = 0; I < Classes.size(); ++I)
    if (Classes[I] != mcImage && Count > 1)
      return Broken(peMixedMedia,
                    "a " + std::string(MediaClassName(Classes[I])) + " goes alone in a post: " +
                        FileLabel(Request, I) + " is one of " + std::to_string(Count) + " files",
                    static_cast<int>(I));

  if (!Request.ReplyTo.empty() && !IsTweetId(Request.ReplyTo))
    return Broken(peBadReplyTo, "the tweet to reply to is no tweet id (1 to 19 digits): \"" +
                                    EscapeControls(Request.ReplyTo) + "\"");
  if (!Request.QuoteId.empty() && !IsTweetId(Request.QuoteId))
    return Broken(peBadQuoteId, "the tweet to quote is no tweet id (1 to 19 digits): \"" +
                                    EscapeControls(Request.QuoteId) + "\"");

  const std::vector<std::string>& Poll = Request.PollOptions;
  if (!Poll.empty()) {
    // PollMinutes is looked at only inside this block, so without choices its value does not
    // matter.
    if (Poll.size() < kMinPollOptions || Poll.size() > kMaxPollOptions)
      return Broken(pePollOptions, "a poll offers " + std::to_string(kMinPollOptions) + " to " +
                                       std::to_string(kMaxPollOptions) + " choices; " +
                                       std::to_string(Poll.size()) + " were given");
    for (std::size_t I = 0; I < Poll.size(); ++I) {
      const long Chars = CodePoints(Poll[I]);
      // Testing below 1 catches both an empty choice (0) and bad UTF-8 (-1) before the cast to
      // unsigned. Choices are measured in plain code points, not by WeightedLength.
      if (Chars < 1 || static_cast<std::size_t>(Chars) > kMaxPollOptionChars)
        return Broken(pePollOptions,
                      "poll choice " + std::to_string(I + 1) + " (\"" + EscapeControls(Poll[I]) +
                          "\") " +
                          (Chars < 0 ? std::string("is not UTF-8 text")
                                     : "has " + std::to_string(Chars) + " characters; 1 to " +
                                           std::to_string(kMaxPollOptionChars) + " are taken"));
    }
    // Both ends are allowed; 10080 is 7 x 24 x 60. The default of 0 fails, so a poll must set its
    // duration.
    if (Request.PollMinutes < kMinPollMinutes || Request.PollMinutes > kMaxPollMinutes)
      return Broken(pePollMinutes, "a poll runs " + std::to_string(kMinPollMinutes) + " to " +
                                       std::to_string(kMaxPollMinutes) + " minutes (7 days), not " +
                                       std::to_string(Request.PollMinutes));
    if (Count > 0)
      return Broken(pePollWithMedia, "a poll cannot go with media: post one or the other");
  }
  if (!Request.ReplySettings.empty() && !IsReplySettings(Request.ReplySettings))
    return Broken(peReplySettings,
                  "who may reply is following, mentionedUsers, subscribers or verified, not \"" +
                      EscapeControls(Request.ReplySettings) + "\"");
  if (!Request.CommunityId.empty() && !IsTweetId(Request.CommunityId))
    return Broken(peBadCommunityId, "the community is no community id (1 to 19 digits): \"" +
                                        EscapeControls(Request.CommunityId) + "\"");
  if (!Request.EditOf.empty() && !IsTweetId(Request.EditOf))
    return Broken(peBadEditOf, "the tweet to edit is no tweet id (1 to 19 digits): \"" +
                                   EscapeControls(Request.EditOf) + "\"");

  const std::size_t Limit = Request.LongText ? kLongTextLimit : kTextLimit;
  // A text at the limit passes: 280 is taken, 281 gives "the text counts 281 of 280 characters".
  if (const std::size_t Length = WeightedLength(Request.Text); Length > Limit)
    return Broken(peTextTooLong, TextTooLongMessage(Length, Limit));
  // The default members mean success: peNone, no message, index -1.
  return {};
}

std::string TextTooLongMessage(std::size_t Length, std::size_t Limit) {
  return "the text counts " + std::to_string(Length) + " of " + std::to_string(Limit) +
         " characters";
}

bool IsReplySettings(const std::string& Who) {
  // The comparison is exact, case included: "Following" is refused.
  return Who == "following" || Who == "mentionedUsers" || Who == "subscribers" || Who == "verified";
}

// Checks nothing itself and relies on CheckPostRequest having passed. It writes the media from
// MediaIds, not from Request.Media, so RunPost must skip the tweet when an upload failed, or the
// text would go out alone.
std::string TweetBody(const TPostRequest& Request, const std::vector<std::string>& MediaIds) {
  std::string Body = "{\"text\":" + JsonQuoteTweet(Request.Text);
  if (!MediaIds.empty()) {
    Body += ",\"media\":{\"media_ids\":[";
    // The comma goes ahead of each id but the first: 7 and 8 give ["7","8"].
    for (std::size_t I = 0; I < MediaIds.size(); ++I)
      Body += (I ? "," : "") + JsonQuoteTweet(MediaIds[I]);
    Body += "]}";
  }
  if (!Request.PollOptions.empty()) {
    Body += ",\"poll\":{\"options\":[";
    for (std::size_t I = 0; I < Request.PollOptions.size(); ++I)
      Body += (I ? "," : "") + JsonQuoteTweet(Request.PollOptions[I]);
    // The duration is a bare JSON number, whereas ids are quoted strings, which keeps all 19
    // digits intact for readers that hold numbers as doubles.
    Body += "],\"duration_minutes\":" + std::to_string(Request.PollMinutes) + "}";
  }
  if (!Request.ReplyTo.empty())
    Body += ",\"reply\":{\"in_reply_to_tweet_id\":" + JsonQuoteTweet(Request.ReplyTo) + "}";
  if (!Request.QuoteId.empty())
    Body += ",\"quote_tweet_id\":" + JsonQuoteTweet(Request.QuoteId);
  if (!Request.ReplySettings.empty())
    Body += ",\"reply_settings\":" + JsonQuoteTweet(Request.ReplySettings);
  if (!Request.CommunityId.empty())
    Body += ",\"community_id\":" + JsonQuoteTweet(Request.CommunityId);
  if (!Request.EditOf.empty())
    Body += ",\"edit_options\":{\"previous_post_id\":" + JsonQuoteTweet(Request.EditOf) + "}";
  return Body + "}";
}

}  // namespace quillot2
