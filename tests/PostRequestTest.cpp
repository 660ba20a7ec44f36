// The rules of a post request, checked before anything is sent (CheckPostRequest), and the body
// of its tweet (TweetBody) against what the service's description takes (CheckCreatePosts, the
// fake's own reading of CreatePostsRequest).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "PostChecks.h"
#include "PostsRules.h"
#include "TQuillot2ClassUnit.h"
#include "post/PostBody.h"

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// 5 * kMiB is 5,242,880, so the file one octet larger gives the 5242881 that the ImageOver5MB case
// looks for in the message.
constexpr std::size_t kMiB = 1u << 20;

// The files of the cases, made for each test in its own folder: name, kind (MediaOctets) and
// size (the octets past the signature are a hole: only the size and the first octets count). A
// name ending in "@" is a FIFO, one ending in "~" a symbolic link to "a.png".
struct FileSpec {
  // The trailing mark only tells SetUp what to make and is cut from the name on disk, so the cases
  // ask for "pipe.png" and "link.png".
  std::string Name;
  // Not read for the FIFO and the link; "heif" is written by SetUp itself instead of going through
  // MediaOctets.
  std::string Kind;
  std::uintmax_t Size;
};
// Sizes come in pairs around a limit: d.png and e.gif sit exactly on theirs and pass, big.png and
// big.gif are one octet over and fail. heif.mp4 has a video's extension but other content, so a
// check that trusted the name would let it through.
const std::vector<FileSpec> kFiles = {
    {"a.png", "png", 2000},
    {"b.jpg", "jpeg", 2000},
    {"c.webp", "webp", 2000},
    {"d.png", "png", 5 * kMiB},
    {"big.png", "png", 5 * kMiB + 1},
    {"e.gif", "gif", 15 * kMiB},
    {"big.gif", "gif", 15 * kMiB + 1},
    {"clip.mp4", "mp4", 3000},
    {"clip.mov", "mov", 3000},
    {"old.bmp", "bmp", 3000},
    {"notes.txt", "text", 3000},
    {"empty.png", "", 0},
    {"heif.mp4", "heif", 3000},
    {"pipe.png@", "", 0},
    {"link.png~", "", 0},
};

struct RuleCase {
  std::string Label;
  std::string Text;
  std::vector<TPostMedia> Media;  // file names relative to the test's folder
  std::string ReplyTo;
  std::string QuoteId;
  // peNone marks a request that must pass; its message must then be empty and Fragment is not
  // looked at.
  TPostRequestError Error;
  std::string Fragment;  // of the message
  // Counts from 0, while the message counts files from 1: notes.txt has index 0 and reads "file
  // 1". It is -1 when the request passes or when no single file is at fault, as with five images
  // or a bad reply id.
  int MediaIndex;
};
// GoogleTest finds this overload by the argument's type and prints the label for a case instead of
// its raw bytes.
void PrintTo(const RuleCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class PostRulesTest : public ::testing::TestWithParam<RuleCase> {
 protected:
  // Makes the whole set for each case, whichever files it names, so a case can use any entry of
  // kFiles without further setup.
  void SetUp() override {
    for (const FileSpec& F : kFiles) {
      // Without a mark find_first_of gives npos and substr keeps the whole name; "pipe.png@"
      // becomes "pipe.png".
      const std::string Path = Work.Path() + "/" + F.Name.substr(0, F.Name.find_first_of("@~"));
      if (F.Name.back() == '@') {
        // Nothing ever opens the pipe for writing, so a check that did a plain blocking open for
        // reading would hang here instead of reporting "Not a regular file".
        ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0);
      } else if (F.Name.back() == '~') {
        fs::create_symlink(Work.Path() + "/a.png", Path);
      } else {
        // The s suffix keeps the zero octets: as a plain C string the literal would end at its
        // first octet. It is split after \x18 because the f of "ftyp" is a hex digit and would be
        // read into the escape. The unnamed stream is closed at the end of this statement, so its
        // octets are on disk before the resize below.
        std::ofstream(Path, std::ios::binary)
            << (F.Kind == "heif" ? "\0\0\0\x18"
                                   "ftypheic\0\0\0\0"s
                                 : MediaOctets(F.Kind, std::min<std::uintmax_t>(F.Size, 64)));
        // Grows the file to its listed size, a.png from at most 64 octets asked for to 2000, and
        // leaves empty.png with none whatever was written.
        fs::resize_file(Path, F.Size);
      }
    }
  }
  ScopedWorkDir Work;
};

TEST_P(PostRulesTest, ChecksBeforeAnythingIsSent) {
  const RuleCase& C = GetParam();
  TPostRequest R{C.Text, C.Media, C.ReplyTo, C.QuoteId};
  // The parameter is const and shared, so the folder is put before the names in the copy R. The
  // Folder case's "." becomes the work folder itself.
  for (TPostMedia& M : R.Media)
    M.FileName = Work.Path() + "/" + M.FileName;

  const TPostRequestCheck Check = CheckPostRequest(R);

  EXPECT_EQ(Check.Error, C.Error) << Check.Message;
  // The check's conversion to bool must agree with its Error, since callers may test either one.
  EXPECT_EQ(static_cast<bool>(Check), C.Error == peNone);
  if (C.Error == peNone)
    EXPECT_EQ(Check.Message, "");
  else
    EXPECT_NE(Check.Message.find(C.Fragment), std::string::npos) << Check.Message;
  EXPECT_EQ(Check.MediaIndex, C.MediaIndex);
}

// 999 letters and a euro sign of three octets: 1,002 octets but 1,000 characters, so a limit
// counted in octets would wrongly refuse it.
const std::string kAlt1000 = std::string(999, 'a') + "\xE2\x82\xAC";  // 1,000 characters
const std::string kAlt1001 = kAlt1000 + "b";

// Labels become test names, so they must be unique and hold only letters, digits and underscores.
// In AltNotUtf8, \xC3 opens a two-octet sequence that "(" cannot continue; it shares
// peAltTextTooLong with the length rule, and only the fragment tells them apart. GifWithImage
// expects the index of the GIF, 1, while TwoVideos expects the first video, 0. QuoteWithLineBreak
// wants the line break shown as \x0a, so that the message stays on one line.
INSTANTIATE_TEST_SUITE_P(
    Rules, PostRulesTest,
    ::testing::Values(
        RuleCase{"TextAlone", "hello", {}, "", "", peNone, "", -1},
        RuleCase{"FourImagesNoText",
                 "",
                 {{"a.png", "a chart"}, {"b.jpg", ""}, {"c.webp", ""}, {"d.png", ""}},
                 "1001",
                 "",
                 peNone,
                 "",
                 -1},
        RuleCase{"OneGifOf15MB", "", {{"e.gif", ""}}, "", "", peNone, "", -1},
        RuleCase{"OneMp4", "clip", {{"clip.mp4", ""}}, "", "20", peNone, "", -1},
        RuleCase{"OneMov", "clip", {{"clip.mov", ""}}, "", "", peNone, "", -1},
        RuleCase{"ImageThroughLink", "x", {{"link.png", ""}}, "", "", peNone, "", -1},
        RuleCase{"AltOf1000Characters", "x", {{"a.png", kAlt1000}}, "", "", peNone, "", -1},
        RuleCase{"Nothing", "", {}, "", "", peEmpty, "nothing to post", -1},
        RuleCase{"FiveImages",
                 "x",
                 {{"a.png", ""}, {"b.jpg", ""}, {"c.webp", ""}, {"d.png", ""}, {"a.png", ""}},
                 "",
                 "",
                 peTooManyMedia,
                 "at most 4",
                 -1},
        RuleCase{"Missing",
                 "x",
                 {{"a.png", ""}, {"gone.png", ""}},
                 "",
                 "",
                 peFileUnreadable,
                 "Cannot open file",
                 1},
        RuleCase{
            "Fifo", "x", {{"pipe.png", ""}}, "", "", peFileUnreadable, "Not a regular file", 0},
        RuleCase{"Folder", "x", {{".", ""}}, "", "", peFileUnreadable, "Not a regular file", 0},
        RuleCase{"TextFile",
                 "x",
                 {{"notes.txt", ""}},
                 "",
                 "",
                 peNotMedia,
                 "file 1 (notes.txt) is not a PNG, JPEG, WEBP, GIF, MP4 or MOV file",
                 0},
        RuleCase{"Bmp", "x", {{"old.bmp", ""}}, "", "", peNotMedia, "is not a", 0},
        RuleCase{"HeifIsNoVideo", "x", {{"heif.mp4", ""}}, "", "", peNotMedia, "is not a", 0},
        RuleCase{"EmptyFile", "x", {{"empty.png", ""}}, "", "", peNotMedia, "is not a", 0},
        RuleCase{"ImageOver5MB",
                 "x",
                 {{"a.png", ""}, {"big.png", ""}},
                 "",
                 "",
                 peTooLarge,
                 "5242881 octets; images go up to 5 MiB",
                 1},
        RuleCase{"GifOver15MB", "x", {{"big.gif", ""}}, "", "", peTooLarge, "GIFs to 15 MiB", 0},
        RuleCase{"AltOf1001Characters",
                 "x",
                 {{"a.png", ""}, {"b.jpg", kAlt1001}},
                 "",
                 "",
                 peAltTextTooLong,
                 "1001 characters",
                 1},
        RuleCase{"AltNotUtf8", "x", {{"a.png", "\xC3("}}, "", "", peAltTextTooLong, "not UTF-8", 0},
        RuleCase{"GifWithImage",
                 "x",
                 {{"a.png", ""}, {"e.gif", ""}},
                 "",
                 "",
                 peMixedMedia,
                 "a GIF goes alone",
                 1},
        RuleCase{"TwoVideos",
                 "x",
                 {{"clip.mp4", ""}, {"clip.mov", ""}},
                 "",
                 "",
                 peMixedMedia,
                 "a video goes alone",
                 0},
        RuleCase{"ReplyToWords", "x", {}, "12a", "", peBadReplyTo, "\"12a\"", -1},
        RuleCase{"ReplyTo20Digits",
                 "x",
                 {},
                 "12345678901234567890",
                 "",
                 peBadReplyTo,
                 "no tweet id",
                 -1},
        RuleCase{"QuoteNegative", "x", {}, "", "-5", peBadQuoteId, "tweet to quote", -1},
        RuleCase{"QuoteWithLineBreak", "x", {}, "", "5\n6", peBadQuoteId, "\"5\\x0a6\"", -1}),
    [](const auto& Info) { return Info.param.Label; });

// --- the tweet's body against CreatePostsRequest ---------------------------------------------

struct BodyCase {
  std::string Label;
  TPostRequest Request;
  // Ids the uploads would have given. The requests here list no media of their own, so the media
  // member has to come from these ids.
  std::vector<std::string> MediaIds;
  // Compared as exact text, so the order of the members and the escaping count too.
  std::string Body;
};
void PrintTo(const BodyCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class TweetBodyTest : public ::testing::TestWithParam<BodyCase> {};

// The two checks cover each other: the exact text catches a change the service would also accept,
// and CheckCreatePosts, which gives "" for a good body, catches an expected text that is itself
// wrong.
TEST_P(TweetBodyTest, WritesWhatTheServiceTakes) {
  const BodyCase& C = GetParam();
  const std::string Body = TweetBody(C.Request, C.MediaIds);
  EXPECT_EQ(Body, C.Body);
  EXPECT_EQ(CheckCreatePosts(Body), "");
}

// An empty text is still written as "text":"", as FourMediaAndReply shows, while media, reply and
// quote are left out when empty. TextAlone wants quotes and line breaks escaped, but the slash and
// the emoji's four octets unchanged.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TweetBodyTest,
    ::testing::Values(
        BodyCase{"TextAlone",
                 {"a \"b\"\r\n/\xF0\x9F\x98\x80", {}, "", ""},
                 {},
                 "{\"text\":\"a \\\"b\\\"\\r\\n/\xF0\x9F\x98\x80\"}"},
        BodyCase{"FourMediaAndReply",
                 {"", {}, "1001", ""},
                 {"11", "12", "13", "14"},
                 R"({"text":"","media":{"media_ids":["11","12","13","14"]},)"
                 R"("reply":{"in_reply_to_tweet_id":"1001"}})"},
        BodyCase{"Quote",
                 {"look", {}, "", "1880028106020515840"},
                 {},
                 R"({"text":"look","quote_tweet_id":"1880028106020515840"})"},
        BodyCase{"All",
                 {"t", {}, "7", "8"},
                 {"9"},
                 R"({"text":"t","media":{"media_ids":["9"]},"reply":{"in_reply_to_tweet_id":"7"},)"
                 R"("quote_tweet_id":"8"})"}),
    [](const auto& Info) { return Info.param.Label; });

struct RefusedBody {
  std::string Label;
  std::string Body;
  std::string Fragment;
};
void PrintTo(const RefusedBody& C, std::ostream* Os) {
  *Os << C.Label;
}

class CreatePostsRefusalTest : public ::testing::TestWithParam<RefusedBody> {};

// The fake refuses what the description does not allow, so a wrong body cannot pass a test.
TEST_P(CreatePostsRefusalTest, RefusesWhatTheDescriptionDoesNotAllow) {
  const RefusedBody& C = GetParam();
  // The predicate stands for the finished uploads: every id but "404" counts as known, so only
  // UnknownUpload fails for that reason and the others must fail on their own rule.
  const std::string Why =
      CheckCreatePosts(C.Body, [](const std::string& Id) { return Id != "404"; });
  // An accepted body gives an empty Why, in which no fragment can be found, so a missed refusal
  // fails here as well as a refusal for another reason.
  EXPECT_NE(Why.find(C.Fragment), std::string::npos) << Why;
}

// NothingToPost is refused for having no media beside its empty text; the same empty text passes
// in FourMediaAndReply. ReplyIdTooLong has 20 digits, the length CheckPostRequest refuses in
// ReplyTo20Digits.
INSTANTIATE_TEST_SUITE_P(
    Bodies, CreatePostsRefusalTest,
    ::testing::Values(
        RefusedBody{"FiveMediaIds", R"({"text":"","media":{"media_ids":["1","2","3","4","5"]}})",
                    "5 ids"},
        RefusedBody{"NoMediaIds", R"({"text":"x","media":{"media_ids":[]}})", "0 ids"},
        RefusedBody{"NumberId", R"({"text":"x","media":{"media_ids":[12]}})", "no string"},
        RefusedBody{"UnknownUpload", R"({"text":"x","media":{"media_ids":["404"]}})",
                    "names no finished upload"},
        RefusedBody{"UnknownMember", R"({"text":"x","alt_text":"y"})", "does not know: alt_text"},
        RefusedBody{"ReplyWithoutId", R"({"text":"x","reply":{}})", "in_reply_to_tweet_id"},
        RefusedBody{"ReplyIdTooLong",
                    R"({"text":"x","reply":{"in_reply_to_tweet_id":"12345678901234567890"}})",
                    "in_reply_to_tweet_id"},
        RefusedBody{"QuoteNumber", R"({"text":"x","quote_tweet_id":5})", "quote_tweet_id"},
        RefusedBody{"NothingToPost", R"({"text":""})", "neither text nor media"},
        RefusedBody{"NotAnObject", R"(["text"])", "no JSON object"}),
    [](const auto& Info) { return Info.param.Label; });

}  // namespace
}  // namespace quillot2::test
