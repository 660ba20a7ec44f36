// Images through API 2.0 against the loopback fake's media endpoints (tests/fake/MediaServer.h):
// the one request and the chunked form on the wire, octet by octet; the processing states; the
// refusals before any request; failures; which path a post's image takes; and the error-log line
// of an answer 429 with the time its limit ends.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "MediaServer.h"
#include "PostChecks.h"
#include "TestAccess.h"
#include "TweetServer.h"

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using Access = TQuillot2TestAccess;
using namespace std::string_literals;

// Both the line in HttpError.log and LastError() carry this prefix when an upload fails. In the
// log a time and " - " stand before it, in LastError() it comes first.
const char* const kPrefix = "TQuillot2.UploadImage_v2: ";
const char* const kBase = "/2/media/upload";
// Has no line end of its own. The result a post delivers is this text plus "\r\n", so
// PathChoiceTest adds that before it compares.
const char* const kTweetAnswer = R"({"data":{"id":"1445880548472328192","text":"posted"}})";
constexpr std::size_t kMiB = 1u << 20;

// The multipart body the endpoint expects, built here independently of the component.
std::string ExpectedBody(const std::string& Boundary, const std::vector<MultipartPart>& Parts) {
  // Parts are written in the order given, and the tests compare the whole body, so a swapped part
  // or one extra header fails them.
  std::string B;
  for (const MultipartPart& P : Parts) {
    B += "--" + Boundary + "\r\nContent-Disposition: form-data; name=\"" + P.Name + "\"";
    // An empty FileName or ContentType leaves that piece out. {"media_category", "", "",
    // "tweet_image"} thus becomes a plain form field with Content-Disposition as its one header.
    if (!P.FileName.empty())
      B += "; filename=\"" + P.FileName + "\"";
    B += "\r\n";
    if (!P.ContentType.empty())
      B += "Content-Type: " + P.ContentType + "\r\n";
    // The empty line ends the part's headers. Octets is appended with its full length, so zero
    // octets inside an image survive.
    B += "\r\n" + P.Octets + "\r\n";
  }
  // The two dashes after the boundary mark the end of the body; without them a reader would expect
  // another part.
  return B + "--" + Boundary + "--\r\n";
}

// "hh:nn:ss" of Seconds in local time, or "yyyy-mm-dd hh:nn:ss" when not on NowSeconds' day.
std::string LocalUntil(std::time_t Seconds, std::time_t NowSeconds) {
  // Each time gets its own tm through localtime_r. Plain localtime hands out one shared buffer,
  // and the second call would overwrite the first.
  std::tm At{}, Now{};
  localtime_r(&Seconds, &At);
  localtime_r(&NowSeconds, &Now);
  char Text[32];
  // Year, month and day must agree together: the day of the month alone would take the same date
  // of another month for today.
  const bool Today =
      At.tm_year == Now.tm_year && At.tm_mon == Now.tm_mon && At.tm_mday == Now.tm_mday;
  std::strftime(Text, sizeof Text, Today ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S", &At);
  return Text;
}

// Ground for the upload tests: a client whose scopes include media.write, the media endpoints on
// the fake, and a marked HTTP client. A test arranges Media's answers, calls Upload, then checks
// the requests, the error log and Remade().
class MediaV2Test : public PostFixture {
 protected:
  void SetUp() override {
    // The base comes first, because the scopes and the mark are set on the client it leaves ready.
    PostFixture::SetUp();
    Client->v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    Mark();
  }

  std::string WriteFile(const std::string& Name, const std::string& Octets) {
    const std::string Path = Work.Path() + "/" + Name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before an upload reads it. Binary mode keeps the octets as they are.
    std::ofstream(Path, std::ios::binary) << Octets;
    return Path;
  }
  // Calls the upload directly, without PostTweet and its choice of a path. An empty id has two
  // meanings: Failed true is an error, Failed false means there was no file to send.
  std::string Upload(const std::string& Path, bool& Failed) {
    return Access::UploadImage_v2(*Client, Path, Failed);
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> T;
    for (const auto& R : Fake.Requests())
      T.push_back(R.Method + " " + R.Target);
    return T;
  }
  // A setting no operation writes: it survives until the HTTP client is made anew.
  void Mark() { Access::Http(*Client)->Request.MaxRedirects = 7; }
  // True once the marked object has been replaced, since a new one does not carry the 7. The tests
  // expect this after failed requests and failed processing, and not after a success or a missing
  // file.
  bool Remade() { return Access::Http(*Client)->Request.MaxRedirects != 7; }

  // Counts the lines of the whole log, so it holds for one failure per log. A test that provokes
  // several has to remove the file in between, as ServiceTextsOfAnySizeAreBounded does.
  void ExpectOneErrorLine(const std::string& Prefix, const std::string& Fragment) {
    const std::string Log = Work.Read("HttpError.log");
    EXPECT_EQ(CountLines(Log), 1u) << Log;
    EXPECT_TRUE(IsErrorLogLine(Log, Prefix)) << Log;
    EXPECT_NE(Log.find(Fragment), std::string::npos) << Log;
  }

  // A member of the derived class, so it is built after the base's Fake and destroyed before it.
  // That order matters because it is constructed on Fake.
  MediaServer Media{Fake, kBearer};
};

// --- one request -------------------------------------------------------------------------------

struct KindCase {
  std::string Kind;
  std::size_t Size;
  std::string Type;
  std::string Category;
};
// GoogleTest finds PrintTo by the argument's type and uses it to name the parameter in its output;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const KindCase& C, std::ostream* Os) {
  *Os << C.Kind << "/" << C.Size;
}

class OneRequestTest : public MediaV2Test, public ::testing::WithParamInterface<KindCase> {};

TEST_P(OneRequestTest, SendsTheTwoPartsOctetByOctet) {
  const KindCase& C = GetParam();
  const std::string Octets = MediaOctets(C.Kind, C.Size);
  const std::string Path = WriteFile("picture." + C.Kind, Octets);
  // Starts as the opposite of what is expected, so an upload that forgets to set the flag fails
  // the test. The other tests with one known outcome do the same.
  bool Failed = true;

  const std::string Id = Upload(Path, Failed);

  EXPECT_FALSE(Failed);
  // The text after << is evaluated only when the check fails, and then the list has a first
  // element, so [0] is not read from an empty list.
  EXPECT_TRUE(Media.Refusals().empty()) << Media.Refusals()[0];
  const auto Uploads = Media.Uploads();
  ASSERT_EQ(Uploads.size(), 1u);
  EXPECT_EQ(Id, Uploads[0].Id);
  // 2^53 is 9007199254740992, which has 16 digits. An id of 17 or more is past the range in which
  // a double holds every integer.
  EXPECT_GT(Id.size(), 16u);  // beyond 2^53, taken as a string
  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  const RawRequest& R = Requests[0];
  EXPECT_EQ(R.RequestLine, "POST /2/media/upload HTTP/1.1");
  EXPECT_EQ(R.Header("Authorization"), "Bearer "s + kBearer);
  // The boundary follows from the client's clock, which this test does not move, so it can be
  // worked out after the upload.
  const std::string Boundary = ExpectedBoundary(NowUtc.load());
  EXPECT_EQ(R.Header("Content-Type"), "multipart/form-data; boundary=" + Boundary);
  // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both bodies on a mismatch,
  // up to 5 MiB of binary each.
  EXPECT_TRUE(R.Body == ExpectedBody(Boundary, {{"media", "picture." + C.Kind, C.Type, Octets},
                                                {"media_category", "", "", C.Category}}));
  EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
  EXPECT_FALSE(Remade());
}

// The last case has exactly 5 MiB, the largest still image accepted; RefusedTest holds the other
// side of the limit with one octet more.
INSTANTIATE_TEST_SUITE_P(Kinds, OneRequestTest,
                         ::testing::Values(KindCase{"png", 3000, "image/png", "tweet_image"},
                                           KindCase{"jpeg", 3000, "image/jpeg", "tweet_image"},
                                           KindCase{"webp", 3000, "image/webp", "tweet_image"},
                                           KindCase{"png", 5 * kMiB, "image/png", "tweet_image"}),
                         [](const auto& Info) {
                           // Test names within a suite must be unique, and png occurs twice; the
                           // suffix keeps "png_small" and "png_5MiB" apart.
                           return Info.param.Kind + (Info.param.Size > kMiB ? "_5MiB" : "_small");
                         });

// --- the chunked form of every GIF: the one request is for still images
// ---------------------------

class ChunkedTest : public MediaV2Test, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ChunkedTest, SendsSegmentsInOrderThenFinalizes) {
  const std::size_t Size = GetParam();
  const std::string Octets = MediaOctets("gif", Size);
  const std::string Path = WriteFile("big.gif", Octets);
  bool Failed = true;

  const std::string Id = Upload(Path, Failed);

  EXPECT_FALSE(Failed);
  // ASSERT instead of EXPECT: if the fake refused something, the checks below would index requests
  // and segments that may not be there.
  ASSERT_TRUE(Media.Refusals().empty()) << Media.Refusals()[0];
  const auto Uploads = Media.Uploads();
  ASSERT_EQ(Uploads.size(), 1u);
  EXPECT_EQ(Id, Uploads[0].Id);
  // Division rounded up, for segments of 4 MiB. 5 MiB + 1 gives (5242881 + 4194303) / 4194304 = 2,
  // and 8 MiB also gives 2, without an empty third segment.
  const std::size_t Segments = (Size + 4 * kMiB - 1) / (4 * kMiB);
  std::vector<std::string> Expected{"POST /2/media/upload/initialize"};
  for (std::size_t I = 0; I < Segments; ++I)
    Expected.push_back("POST /2/media/upload/" + Id + "/append");
  Expected.push_back("POST /2/media/upload/" + Id + "/finalize");
  EXPECT_EQ(Targets(), Expected);

  const auto Requests = Fake.Requests();
  // Compared as text, so the order of the members and the absence of spaces count too. total_bytes
  // is a number, not a string.
  EXPECT_EQ(Requests[0].Body, "{\"media_type\":\"image/gif\",\"total_bytes\":" +
                                  std::to_string(Size) + ",\"media_category\":\"tweet_gif\"}");
  // rfind with position 0 returns 0 just when the text starts with the argument, so a charset
  // after the media type is allowed.
  EXPECT_EQ(Requests[0].Header("Content-Type").rfind("application/json", 0), 0u);
  const std::string Boundary = ExpectedBoundary(NowUtc.load());
  for (std::size_t I = 0; I < Segments; ++I) {
    const RawRequest& R = Requests[1 + I];
    EXPECT_EQ(R.Header("Authorization"), "Bearer "s + kBearer);
    // substr stops at the end of the data, so the last segment is shorter when the size is no
    // multiple of 4 MiB: for 5 MiB + 1 the second one has 1 MiB + 1 octets.
    const std::string Segment = Octets.substr(I * 4 * kMiB, 4 * kMiB);
    // A segment is a piece of a file and goes as application/octet-stream; image/gif was named at
    // initialize. The index counts from 0 and travels as text in its own part.
    EXPECT_TRUE(R.Body ==
                ExpectedBody(Boundary, {{"media", "big.gif", "application/octet-stream", Segment},
                                        {"segment_index", "", "", std::to_string(I)}}))
        << "segment " << I;
  }
  EXPECT_EQ(Requests.back().Body, "");
  EXPECT_EQ(Uploads[0].Segments.size(), Segments);
  // The segments joined by the fake must give the file again, which would show a lost, doubled or
  // misplaced segment.
  EXPECT_TRUE(Uploads[0].Octets() == Octets);
  EXPECT_TRUE(Uploads[0].Finalized);
  EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
}

// 3000 shows that a small GIF is chunked as well, 8 MiB is an exact multiple of the segment size,
// and 15 MiB is the largest GIF accepted.
INSTANTIATE_TEST_SUITE_P(Sizes, ChunkedTest,
                         ::testing::Values(3000, 5 * kMiB, 5 * kMiB + 1, 8 * kMiB, 15 * kMiB),
                         [](const auto& Info) { return "octets_" + std::to_string(Info.param); });

// --- refused before any request, and no file at all
// ------------------------------------------------

struct RefusedCase {
  std::string Label;
  std::string Kind;
  std::size_t Size;
  std::string Logged;
};
void PrintTo(const RefusedCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class RefusedTest : public MediaV2Test, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, SendsNothingAndLogsOneLine) {
  const RefusedCase& C = GetParam();
  // The name ends in .img for each case, so the kind can be told only from the octets.
  const std::string Path = WriteFile("file.img", MediaOctets(C.Kind, C.Size));
  bool Failed = false;

  EXPECT_EQ(Upload(Path, Failed), "");

  EXPECT_TRUE(Failed);
  EXPECT_EQ(Fake.RequestCount(), 0u);
  ExpectOneErrorLine(kPrefix, C.Logged);
  EXPECT_EQ(Client->LastError().rfind(kPrefix, 0), 0u);
}

// 5 * 1048576 + 1 is the 5242881 expected in the first line. The other size cases check further
// pieces of the message, among them the separate limit for GIFs.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    ::testing::Values(RefusedCase{"PngOver5MB", "png", 5 * kMiB + 1, "5242881 octets"},
                      RefusedCase{"JpegOver5MB", "jpeg", 6 * kMiB, "images go up to 5 MiB"},
                      RefusedCase{"GifOver15MB", "gif", 15 * kMiB + 1, "GIFs to 15 MiB"},
                      RefusedCase{"NotAnImage", "text", 100,
                                  "is not a PNG, JPEG, WEBP, GIF, MP4 or MOV file"},
                      RefusedCase{"BmpNoLonger", "bmp", 3000, "is not a PNG"},
                      RefusedCase{"Empty", "text", 0, "is not a PNG"}),
    [](const auto& Info) { return Info.param.Label; });

// A path with nothing to read is no error: the id is empty, Failed becomes false and nothing is
// logged, unlike a file that is there but refused.
TEST_F(MediaV2Test, NoFileThereSendsAndLogsNothing) {
  fs::create_directories(Work.Path() + "/folder");
  for (const std::string& Path : {Work.Path() + "/gone.png", Work.Path() + "/folder"}) {
    // Set anew in each round, or the false from the missing file would hide a flag left unset for
    // the folder.
    bool Failed = true;
    EXPECT_EQ(Upload(Path, Failed), "");
    EXPECT_FALSE(Failed);
  }
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_FALSE(Work.Exists("HttpError.log"));
  EXPECT_FALSE(Remade());
}

// --- processing states -------------------------------------------------------------------------

struct ProcessingCase {
  std::string Label;
  // The first state comes with the answer that completes the upload, each later one with a status
  // request, and the last one repeats. Three states that end in "succeeded" therefore need two
  // status requests.
  std::vector<std::string> States;
  bool Chunked;
  int StatusRequests;
  std::string Logged;  // empty: the upload succeeds
};
void PrintTo(const ProcessingCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class ProcessingTest : public MediaV2Test, public ::testing::WithParamInterface<ProcessingCase> {};

TEST_P(ProcessingTest, AsksTheStatusUntilItEnds) {
  const ProcessingCase& C = GetParam();
  Media.ProcessingStates(C.States, 1, "Unsupported media");
  // The client's clock moves 25 s at every status request: the third passes the minute.
  Media.OnStatus([this] { NowUtc += 25000; });
  // The GIF takes the chunked form and the PNG the one request, so waiting for the processing is
  // tested after both.
  const std::string Path = C.Chunked ? WriteFile("p.gif", MediaOctets("gif", 5 * kMiB + 10))
                                     : WriteFile("p.png", MediaOctets("png", 2000));
  bool Failed = false;

  const std::string Id = Upload(Path, Failed);

  EXPECT_TRUE(Media.Refusals().empty()) << Media.Refusals()[0];
  EXPECT_EQ(Media.StatusRequests(), C.StatusRequests);
  const auto Requests = Fake.Requests();
  ASSERT_FALSE(Requests.empty());
  ASSERT_EQ(Media.Uploads().size(), 1u);
  // Taken from the fake and not from the returned Id, which is empty in the failing cases although
  // status requests were sent for the media.
  const std::string MediaId = Media.Uploads()[0].Id;
  for (int I = 0; I < C.StatusRequests; ++I) {
    // The status requests must be the last ones sent. In "NeverEnds" there are four requests, the
    // upload at 0 and the status requests at 1 to 3.
    const RawRequest& R = Requests[Requests.size() - C.StatusRequests + I];
    EXPECT_EQ(R.RequestLine,
              "GET /2/media/upload?command=STATUS&media_id=" + MediaId + " HTTP/1.1");
    EXPECT_EQ(R.Header("Authorization"), "Bearer "s + kBearer);
    EXPECT_EQ(R.Body, "");
  }
  if (C.Logged.empty()) {
    EXPECT_EQ(Id, MediaId);
    EXPECT_FALSE(Failed);
    EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
  } else {
    EXPECT_EQ(Id, "");
    EXPECT_TRUE(Failed);
    ExpectOneErrorLine(kPrefix, C.Logged);
    // The HTTP client is replaced even though the HTTP exchange itself went well; a failed
    // processing state or the time limit is enough.
    EXPECT_TRUE(Remade());
  }
}

// In "NeverEnds" the clock stands at 25, 50 and 75 s after the three answers. At 50 s the client
// may still ask again, at 75 s the 60 s are over and it gives up.
INSTANTIATE_TEST_SUITE_P(
    States, ProcessingTest,
    ::testing::Values(
        ProcessingCase{"SucceededAtOnce", {"succeeded"}, false, 0, ""},
        ProcessingCase{
            "PendingThenSucceeded", {"pending", "in_progress", "succeeded"}, false, 2, ""},
        ProcessingCase{"ChunkedInProgressThenSucceeded", {"in_progress", "succeeded"}, true, 1, ""},
        ProcessingCase{"Failed", {"in_progress", "failed"}, false, 1, "Unsupported media"},
        ProcessingCase{"NeverEnds", {"in_progress"}, false, 3, "within 60 s"}),
    [](const auto& Info) { return Info.param.Label; });

// A finalize answer without processing_info says there is nothing to process: no status request
// (a video as well, whose processing the service usually reports).
TEST_F(MediaV2Test, NoStatusRequestWithoutProcessingInfo) {
  Media.ProcessingStates({""});
  bool Failed = true;

  const std::string Id = Upload(WriteFile("clip.mp4", MediaOctets("mp4", 3000)), Failed);

  EXPECT_FALSE(Failed);
  ASSERT_EQ(Media.Uploads().size(), 1u);
  EXPECT_EQ(Id, Media.Uploads()[0].Id);
  EXPECT_EQ(Media.StatusRequests(), 0);
  // The last request is the finalize, which also shows that an MP4 of just 3000 octets goes up in
  // the chunked form.
  EXPECT_EQ(Targets().back(), "POST /2/media/upload/" + Id + "/finalize");
}

// --- answers that confirm nothing, and reasons of any size -------------------------------------

struct UnconfirmedCase {
  std::string Label;
  bool AtFinalize;  // else at the status request after a "pending" finalize
  Answer Reply;
};
void PrintTo(const UnconfirmedCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class UnconfirmedTest : public MediaV2Test,
                        public ::testing::WithParamInterface<UnconfirmedCase> {};

// An answer without "data" says nothing of the media: the upload fails, naming the file.
TEST_P(UnconfirmedTest, FailsTheUpload) {
  const UnconfirmedCase& C = GetParam();
  // "pending" makes the client go on to a status request, which the status cases need. In the
  // finalize cases the replaced answer comes first and this state is not reached.
  Media.ProcessingStates({"pending"});
  if (C.AtFinalize)
    Media.AnswerFinalizeWith(C.Reply);
  else
    Media.AnswerStatusWith(C.Reply);
  bool Failed = false;

  EXPECT_EQ(Upload(WriteFile("clip.mp4", MediaOctets("mp4", 3000)), Failed), "");

  EXPECT_TRUE(Failed);
  // One unusable answer ends the upload: the client neither asks for the status after a bad
  // finalize nor repeats a bad status request.
  EXPECT_EQ(Media.StatusRequests(), C.AtFinalize ? 0 : 1);
  ExpectOneErrorLine(kPrefix, "the service did not confirm the upload of clip.mp4");
  EXPECT_EQ(Client->LastErrorCode(), (TErrorCode{eoUploadImage_v2, ekRefusedAnswer, 0}));
}

// Leaves Status at its default, so what sets this answer apart is its content, a page instead of
// JSON.
Answer Html() {
  Answer A;
  A.Headers.emplace_back("Content-Type", "text/html");
  A.Body = "<html><body>Something went wrong</body></html>";
  return A;
}

// Each content is tried at both places. An answer with just "errors" has to fail like an empty
// object, because neither has the "data" that would confirm the media.
INSTANTIATE_TEST_SUITE_P(
    Answers, UnconfirmedTest,
    ::testing::Values(UnconfirmedCase{"HtmlStatus", false, Html()},
                      UnconfirmedCase{"EmptyStatus", false, Answer::Json("{}")},
                      UnconfirmedCase{
                          "ProblemsOnlyStatus", false,
                          Answer::Json(R"({"errors":[{"title":"Internal","detail":"later"}]})")},
                      UnconfirmedCase{"HtmlFinalize", true, Html()},
                      UnconfirmedCase{"EmptyFinalize", true, Answer::Json("{}")},
                      UnconfirmedCase{"ProblemsOnlyFinalize", true,
                                      Answer::Json(R"({"errors":[{"message":"try again"}]})")}),
    [](const auto& Info) { return Info.param.Label; });

// A failed processing state with a reason of 1 MiB, or a state of 1 MiB: the line and LastError()
// keep at most a bounded part of it.
TEST_F(MediaV2Test, ServiceTextsOfAnySizeAreBounded) {
  // One repeated letter makes the cut easy to check: "rrr" shows that the text begins where
  // expected, "r..." that it was shortened and marked so.
  const std::string Huge(1u << 20, 'r');
  for (const bool HugeState : {false, true}) {
    SCOPED_TRACE(HugeState ? "state" : "reason");
    // Both rounds write to the same log, and the count below expects one line. In the first round
    // there is no file yet, which remove does not treat as an error.
    std::filesystem::remove(Work.Path() + "/HttpError.log");
    if (HugeState)
      Media.ProcessingStates({"pending", Huge});
    else
      Media.ProcessingStates({"pending", "failed"}, 1, Huge);
    bool Failed = false;

    EXPECT_EQ(Upload(WriteFile("clip.mp4", MediaOctets("mp4", 3000)), Failed), "");

    EXPECT_TRUE(Failed);
    const std::string Log = Work.Read("HttpError.log");
    EXPECT_EQ(CountLines(Log), 1u);
    // Room for the time, the prefix, the message and the shortened text, yet far below the 1048576
    // octets the service sent.
    EXPECT_LT(Log.size(), 1500u);
    EXPECT_LT(Client->LastError().size(), 1500u);
    EXPECT_NE(Log.find(HugeState ? "unknown processing state of the video clip.mp4: rrr"
                                 : "could not process the video clip.mp4: rrr"),
              std::string::npos)
        << Log;
    EXPECT_NE(Log.find("r..."), std::string::npos) << Log;
  }
}

// HttpError.log that has reached 16 MiB is moved to HttpError.1.log (replacing the one before)
// and the line goes to a new file, as the traffic log does.
TEST_F(MediaV2Test, ErrorLogRotatesLikeTheTrafficLog) {
  const std::string Full = Work.Path() + "/HttpError.log";
  // Stands for an earlier rotation. The checks on size and first line below fail if this file is
  // kept or appended to instead of replaced.
  std::ofstream(Work.Path() + "/HttpError.1.log") << "older generation\n";
  std::ofstream(Full) << "first line\n";
  // Grows the file to 16777216 octets by filling it with zeros, so the limit is reached without
  // writing 16 MiB, and the first line stays recognisable.
  std::filesystem::resize_file(Full, 16 * kMiB);
  // These two answers provoke one failure, and with it the one log line that sets off the
  // rotation.
  Media.ProcessingStates({"pending"});
  Media.AnswerStatusWith(Answer::Json("{}"));
  bool Failed = false;

  EXPECT_EQ(Upload(WriteFile("clip.mp4", MediaOctets("mp4", 3000)), Failed), "");

  EXPECT_TRUE(Failed);
  EXPECT_EQ(std::filesystem::file_size(Work.Path() + "/HttpError.1.log"), 16 * kMiB);
  EXPECT_EQ(Work.Read("HttpError.1.log").rfind("first line\n", 0), 0u);
  ExpectOneErrorLine(kPrefix, "did not confirm the upload");
  // The new file may be read and written by its owner alone. The mask with perms::all leaves the
  // nine permission bits and drops the set-id and sticky bits.
  EXPECT_EQ(std::filesystem::status(Full).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// --- failed requests
// ------------------------------------------------------------------------------

struct FailureCase {
  std::string Label;
  std::string Bearer;  // the token the client holds
  Answer Reply;        // queued for the one request; Status 0: none
  std::string Logged;
};
void PrintTo(const FailureCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class FailureTest : public MediaV2Test, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, LogsOneLineAndRemakesTheClient) {
  const FailureCase& C = GetParam();
  // Changes the token of the client alone. The fake still expects kBearer, so a different token
  // gets its 401 without a queued answer.
  Client->v2_BearerToken = C.Bearer;
  if (C.Reply.Status != 0)
    Fake.Queue(kBase, C.Reply);
  bool Failed = false;

  EXPECT_EQ(Upload(WriteFile("p.png", MediaOctets("png", 500)), Failed), "");

  EXPECT_TRUE(Failed);
  // One request, whatever the failure: the client does not try again, not even after a 401.
  EXPECT_EQ(Fake.RequestCount(), 1u);
  ExpectOneErrorLine(kPrefix, C.Logged);
  EXPECT_TRUE(Remade());
}

// A marker for the table and no answer to send: the test sees Status 0 and queues nothing, so the
// media endpoint itself replies.
Answer NoReply() {
  Answer A;
  A.Status = 0;
  return A;
}

// "IdAsNumber" has a well-formed id of 19 digits, but as a JSON number. It counts as no id, since
// reading it as a double could change its last digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"WrongBearer", "bearer-other", NoReply(), "HTTP/1.1 401 Unauthorized"},
        FailureCase{"NoIdInTheAnswer", "bearer-old", Answer::Json(R"({"data":{}})"), "no media id"},
        FailureCase{"IdAsNumber", "bearer-old",
                    Answer::Json(R"({"data":{"id":1880028106020515840}})"), "no media id"},
        FailureCase{"NotJson", "bearer-old", Answer::Json("<html/>"), "no media id"},
        FailureCase{"Forbidden", "bearer-old", Answer::Json("{}", 403), "403 Forbidden"}),
    [](const auto& Info) { return Info.param.Label; });

// --- which path a post's image takes
// --------------------------------------------------------------

class PostImageV2Test : public MediaV2Test {
 protected:
  void SetUp() override {
    MediaV2Test::SetUp();
    // The tweet endpoint and the API 1.1 upload get fixed answers; the API 2.0 upload stays with
    // Media. The fixed 1.1 id in a tweet's body shows which upload it came from.
    Fake.On("/2/tweets", [](const RawRequest&) { return Answer::Json(kTweetAnswer, 201); });
    Fake.On("/1.1/media/upload.json", [](const RawRequest&) {
      return Answer::Json(R"({"media_id_string":"710511363345354753"})");
    });
  }
  // Posts and waits for the result; gives it.
  std::string Post(const std::string& Text, const std::string& FileName) {
    // The callback writes to these locals by reference, so Post has to wait for the delivery
    // before it returns. It also waits until the client is no longer busy, so that the caller sees
    // the finished state.
    bool Delivered = false;
    std::string Result;
    Client->PostTweet(Text, FileName, [&](const std::string& R) {
      Result = R;
      Delivered = true;
    });
    EXPECT_TRUE(Main.PumpUntil([&] { return Delivered && !Client->Busy(); }));
    return Result;
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> P;
    for (const auto& R : Fake.Requests())
      P.push_back(R.Path);
    return P;
  }
};

// V1 and V2 say which sign-ins the client holds, Path what is expected of it. The defaults at the
// end let cases leave out what they don't vary.
struct PathCase {
  std::string Label;
  bool V1, V2;
  std::string Scopes;
  enum { Api20, Api11, None, Nothing } Path;  // Nothing: no request at all
  bool UseApi11Upload = false;
  const char* MediaScheme = "Bearer";  // of the API 2.0 upload's Authorization
};
void PrintTo(const PathCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class PathChoiceTest : public PostImageV2Test, public ::testing::WithParamInterface<PathCase> {};

// The order under test: the bearer, if API 2.0 is authorized with media.write; else OAuth 1.0a,
// through API 2.0 or, with UseApi11Upload, through API 1.1; else the tweet without its image. With
// neither sign-in nothing is sent.
TEST_P(PathChoiceTest, UploadsThroughTheFirstPathThatMay) {
  const PathCase& C = GetParam();
  Client->v1_AuthState = C.V1 ? osAuthorized : osNoneAuthorized;
  Client->v2_AuthState = C.V2 ? osAuthorized : osNoneAuthorized;
  Client->v2_Scopes = C.Scopes;
  Client->UseApi11Upload = C.UseApi11Upload;
  // The cases differ in how the upload is signed, so the check is given the bearer and the OAuth
  // 1.0a keys and tokens together.
  Media.CheckCredentials([](const RawRequest& R) {
    return CheckUserContext(R, {kBearer, kConsumerKey, kConsumerSecret, kToken, kTokenSecret});
  });

  const std::string Result = Post("with image", WriteFile("p.png", MediaOctets("png", 800)));

  // Handled first because this case has no request, and the code below reads the last one.
  if (C.Path == PathCase::Nothing) {
    EXPECT_EQ(Fake.RequestCount(), 0u);
    EXPECT_EQ(Result, "");
    EXPECT_EQ(Client->LastErrorCode().Kind, ekSignInNeeded);
    return;
  }
  // From here on the name Answer means this string and hides the type Answer within the function.
  const std::string Answer = kTweetAnswer + "\r\n"s;
  ASSERT_FALSE(Fake.Requests().empty());
  // In each case that gets here the tweet is the last request, after the upload if there was one.
  const std::string Tweet = Fake.Requests().back().Body;
  switch (C.Path) {
    case PathCase::Nothing:
      break;
    case PathCase::Api20:
      ASSERT_EQ(Paths(), (std::vector<std::string>{kBase, "/2/tweets"}));
      EXPECT_EQ(Fake.Requests()[0].Header("Authorization").rfind(C.MediaScheme, 0), 0u);
      ASSERT_EQ(Media.Uploads().size(), 1u);
      EXPECT_EQ(Tweet, R"({"text":"with image","media":{"media_ids":[")" + Media.Uploads()[0].Id +
                           R"("]}})");
      EXPECT_EQ(Result, Answer);
      break;
    case PathCase::Api11:
      ASSERT_EQ(Paths(), (std::vector<std::string>{"/1.1/media/upload.json", "/2/tweets"}));
      EXPECT_EQ(Tweet, R"({"text":"with image","media":{"media_ids":["710511363345354753"]}})");
      EXPECT_EQ(Result, Answer);
      break;
    case PathCase::None:
      ASSERT_EQ(Paths(), std::vector<std::string>{"/2/tweets"});
      EXPECT_EQ(Tweet, R"({"text":"with image"})");
      // The post goes out without the image, and the notice is put on a line before the service's
      // answer. It is no error, so HttpError.log must stay absent here too.
      EXPECT_EQ(Result,
                "image not uploaded: authorize API 2.0 with media.write, or API 1.1\r\n" + Answer);
      break;
  }
  EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
}

const char* const kWithMediaWrite = "tweet.read tweet.write media.write offline.access";
// "media.writer" begins with "media.write", so a plain substring search would find the permission
// here. The scopes have to be compared as whole words.
const char* const kWithoutMediaWrite = "tweet.read tweet.write media.writer offline.access";

// In "V1OnlyWithMediaWrite" the scope is listed but API 2.0 is not authorized, so it does not
// count and the upload is signed with OAuth.
INSTANTIATE_TEST_SUITE_P(
    Combinations, PathChoiceTest,
    ::testing::Values(
        PathCase{"BothWithMediaWrite", true, true, kWithMediaWrite, PathCase::Api20},
        // An image the bearer may not upload goes up with OAuth 1.0a, through API 2.0.
        PathCase{"BothWithout", true, true, kWithoutMediaWrite, PathCase::Api20, false, "OAuth "},
        PathCase{"BothWithoutApi11Upload", true, true, kWithoutMediaWrite, PathCase::Api11, true},
        PathCase{"V2OnlyWithMediaWrite", false, true, kWithMediaWrite, PathCase::Api20},
        PathCase{"V2OnlyWithout", false, true, kWithoutMediaWrite, PathCase::None},
        PathCase{"V1OnlyWithMediaWrite", true, false, kWithMediaWrite, PathCase::Api20, false,
                 "OAuth "},
        PathCase{"V1OnlyWithout", true, false, kWithoutMediaWrite, PathCase::Api20, false,
                 "OAuth "},
        PathCase{"V1OnlyApi11Upload", true, false, kWithoutMediaWrite, PathCase::Api11, true},
        PathCase{"NeitherWithMediaWrite", false, false, kWithMediaWrite, PathCase::Nothing},
        PathCase{"NeitherWithout", false, false, "", PathCase::Nothing}),
    [](const auto& Info) { return Info.param.Label; });

TEST_F(PostImageV2Test, AFailedUploadPostsNothing) {
  Fake.Queue(kBase, Answer::Json(R"({"title":"Forbidden"})", 403));

  EXPECT_EQ(Post("with image", WriteFile("p.png", MediaOctets("png", 800))), "");

  // The tweet is held back when the upload fails, whereas a client with no right to upload posts
  // the text alone.
  EXPECT_EQ(Paths(), std::vector<std::string>{kBase});
  ExpectOneErrorLine(kPrefix, "403 Forbidden");
  // LastError() gives the status line and leaves out the title in the body of the answer.
  EXPECT_EQ(Client->LastError(), "TQuillot2.UploadImage_v2: HTTP/1.1 403 Forbidden");
  EXPECT_FALSE(Work.Exists("Twitter.log"));
}

// --- an answer 429
// --------------------------------------------------------------------------------

struct RateCase {
  std::string Label;
  bool OnUpload;             // else on the tweet
  std::int64_t ResetAfterS;  // from the client's now; 0: no header, -1: a header that is no time
  bool SameDay;
};
void PrintTo(const RateCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class RateLimitTest : public PostImageV2Test, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateLimitTest, TheLineSaysWhenTheLimitEnds) {
  const RateCase& C = GetParam();
  // The clock counts milliseconds, the x-rate-limit-reset header seconds.
  const std::int64_t NowS = NowUtc.load() / 1000;
  Answer A = RateLimited(NowS + C.ResetAfterS);
  if (C.ResetAfterS <= 0) {
    // Relies on RateLimited putting the reset header last. For 0 it is just removed, for -1 it is
    // replaced by one that holds no time.
    A.Headers.pop_back();
    if (C.ResetAfterS < 0)
      A.Headers.emplace_back("x-rate-limit-reset", "soon");
  }
  Fake.Queue(C.OnUpload ? kBase : "/2/tweets", A);

  // An empty file name means no upload, so the tweet is the first request and meets the queued
  // 429. With an upload, the 429 stops the post before the tweet.
  EXPECT_EQ(Post("tweet", C.OnUpload ? WriteFile("p.png", MediaOctets("png", 800)) : ""), "");

  std::string Expected = C.OnUpload ? kPrefix : "TQuillot2.DoPostTweet_v2: ";
  Expected += "HTTP/1.1 429 Too Many Requests; rate limited";
  if (C.ResetAfterS > 0) {
    const std::string Until = LocalUntil(NowS + C.ResetAfterS, NowS);
    // SameDay is stated by hand and checks LocalUntil itself: 8 characters for the time alone, 19
    // with the date. The five-minute cases need a test clock that is not within five minutes of
    // local midnight.
    EXPECT_EQ(Until.size(), C.SameDay ? 8u : 19u) << Until;
    Expected += " until " + Until;
  }
  const std::string Log = Work.Read("HttpError.log");
  EXPECT_EQ(CountLines(Log), 1u) << Log;
  // Drops the time at the start of the line, up to and including " - ". The rest is compared in
  // full, so without a usable header an "until" must not appear.
  EXPECT_EQ(Log.substr(Log.find(" - ") + 3), Expected + "\r\n");
  EXPECT_EQ(Client->LastError(), Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RateLimitTest,
                         ::testing::Values(RateCase{"TweetInFiveMinutes", false, 300, true},
                                           RateCase{"UploadInFiveMinutes", true, 300, true},
                                           RateCase{"TweetInTwoDays", false, 2 * 86400, false},
                                           RateCase{"NoResetHeader", false, 0, true},
                                           RateCase{"ResetNoTime", true, -1, true}),
                         [](const auto& Info) { return Info.param.Label; });

}  // namespace
}  // namespace quillot2::test
