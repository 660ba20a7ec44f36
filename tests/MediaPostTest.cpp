// A post's media through API 2.0 against the loopback fake: videos in the chunked form with their
// processing, alt text, the progress events, a file that changes while it goes up, and the
// traffic log that keeps the requests without the media octets.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "LogLines.h"
#include "MediaServer.h"
#include "PostChecks.h"
#include "TestAccess.h"

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using Access = TQuillot2TestAccess;
using namespace std::string_literals;

const char* const kPrefix = "TQuillot2.UploadImage_v2: ";
constexpr std::size_t kMiB = 1u << 20;

class MediaPostTest : public PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    Client->v2_Scopes = "tweet.read tweet.write users.read offline.access media.write";
    // Progress events fire on the uploading thread unless a test hands them to Main.
    Client->RunOnMainThread = nullptr;
    Client->Progress([this](const TPostProgress& P) {
      std::lock_guard<std::mutex> L(Lock);
      Events.push_back(P);
      if (OnProgress)
        OnProgress(P);
    });
  }

  std::string WriteFile(const std::string& Name, const std::string& Octets) {
    const std::string Path = Work.Path() + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Octets;
    return Path;
  }
  std::string Upload(const std::string& Path, const std::string& Alt, bool& Failed) {
    return Access::UploadMedia_v2(*Client, {Path, Alt}, 2, Failed);
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> T;
    for (const auto& R : Fake.Requests())
      T.push_back(R.Method + " " + R.Path);
    return T;
  }

  MediaServer Media{Fake, kBearer};
  std::mutex Lock;
  std::vector<TPostProgress> Events;
  std::function<void(const TPostProgress&)> OnProgress;
};

// --- videos ------------------------------------------------------------------------------------

struct VideoCase {
  std::string Label;
  std::string Kind;
  std::size_t Size;
  std::string Type;
};
void PrintTo(const VideoCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class VideoTest : public MediaPostTest, public ::testing::WithParamInterface<VideoCase> {};

// A video always goes up chunked, even a small one, and waits for the service's processing
// (the fake's video: pending, in_progress, succeeded); the progress events tell the octets sent
// after each segment, then the processing.
TEST_P(VideoTest, GoesUpChunkedAndWaitsForProcessing) {
  const VideoCase& C = GetParam();
  const std::string Octets = MediaOctets(C.Kind, C.Size);
  bool Failed = true;

  const std::string Id = Upload(WriteFile("clip." + C.Kind, Octets), "", Failed);

  EXPECT_FALSE(Failed) << Client->LastError();
  ASSERT_TRUE(Media.Refusals().empty()) << Media.Refusals()[0];
  const auto Uploads = Media.Uploads();
  ASSERT_EQ(Uploads.size(), 1u);
  EXPECT_EQ(Id, Uploads[0].Id);
  EXPECT_EQ(Uploads[0].MediaType, C.Type);
  EXPECT_EQ(Uploads[0].Category, "tweet_video");
  EXPECT_TRUE(Uploads[0].Octets() == Octets);
  EXPECT_EQ(Uploads[0].State, "succeeded");
  EXPECT_EQ(Media.StatusRequests(), 2);
  const std::size_t Segments = (C.Size + 4 * kMiB - 1) / (4 * kMiB);
  EXPECT_EQ(Targets().size(), 1 + Segments + 1 + 2);

  // The octets as they leave, never going back, through the end of every segment; then the
  // processing.
  std::vector<std::string> Seen;
  std::uint64_t Before = 0;
  for (const TPostProgress& P : Events) {
    EXPECT_EQ(P.MediaIndex, 2u);
    EXPECT_EQ(P.FileName, "clip." + C.Kind);
    EXPECT_EQ(P.TotalOctets, C.Size);
    if (P.Stage == psUploading) {
      EXPECT_GE(P.SentOctets, Before);
      Before = P.SentOctets;
    }
    Seen.push_back(P.Stage == psUploading ? "sent " + std::to_string(P.SentOctets)
                                          : "processing " + std::to_string(P.ProcessingPercent));
  }
  std::vector<std::string> Expected{"sent 0"};
  for (std::size_t I = 1; I <= Segments; ++I)
    Expected.push_back("sent " + std::to_string(std::min(I * 4 * kMiB, C.Size)));
  Expected.insert(Expected.end(), {"processing 0", "processing 40", "processing 100"});
  std::size_t Found = 0;
  for (const std::string& S : Seen)
    if (Found < Expected.size() && S == Expected[Found])
      ++Found;
  EXPECT_EQ(Found, Expected.size()) << testing::PrintToString(Seen);
  EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoTest,
                         ::testing::Values(VideoCase{"SmallMp4", "mp4", 3000, "video/mp4"},
                                           VideoCase{"Mp4OfThreeSegments", "mp4", 9 * kMiB + 7,
                                                     "video/mp4"},
                                           VideoCase{"Mov", "mov", 4 * kMiB, "video/quicktime"}),
                         [](const auto& Info) { return Info.param.Label; });

struct VideoEndCase {
  std::string Label;
  std::vector<std::string> States;
  std::int64_t ClockStepMs;  // the client's clock moves on at each status request
  std::string Logged;
};
void PrintTo(const VideoEndCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class VideoEndTest : public MediaPostTest, public ::testing::WithParamInterface<VideoEndCase> {};

// A video may be processed for up to ten minutes; a failure gives the service's reason.
TEST_P(VideoEndTest, EndsAsTheServiceSays) {
  const VideoEndCase& C = GetParam();
  Media.ProcessingStates(C.States, 1, "Unsupported video format");
  Media.OnStatus([this, Step = C.ClockStepMs] { NowUtc += Step; });
  bool Failed = false;

  const std::string Id = Upload(WriteFile("v.mp4", MediaOctets("mp4", 5000)), "", Failed);

  if (C.Logged.empty()) {
    EXPECT_FALSE(Failed);
    EXPECT_EQ(Id, Media.Uploads().at(0).Id);
  } else {
    EXPECT_TRUE(Failed);
    EXPECT_EQ(Id, "");
    EXPECT_EQ(Client->LastError(), kPrefix + C.Logged);
    EXPECT_EQ(Client->LastErrorCode().Kind, ekRefusedAnswer);
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, VideoEndTest,
    ::testing::Values(
        VideoEndCase{
            "NineMinutesThenSucceeded", {"in_progress", "in_progress", "succeeded"}, 270000, ""},
        VideoEndCase{"Failed",
                     {"pending", "failed"},
                     0,
                     "the service could not process the video v.mp4: Unsupported video format"},
        VideoEndCase{"OverTenMinutes",
                     {"in_progress"},
                     310000,
                     "the service did not finish processing the video v.mp4 within 600 s"}),
    [](const auto& Info) { return Info.param.Label; });

// Cancel() while the service processes the video ends the wait there: no further status
// request, the upload fails as cancelled.
TEST_F(MediaPostTest, CancelStopsTheProcessingWait) {
  Media.ProcessingStates({"in_progress"}, 300);
  OnProgress = [this](const TPostProgress& P) {
    if (P.Stage == psProcessing)
      Client->Cancel();
  };
  bool Failed = false;

  const std::string Id = Upload(WriteFile("v.mp4", MediaOctets("mp4", 5000)), "", Failed);

  EXPECT_TRUE(Failed);
  EXPECT_EQ(Id, "");
  EXPECT_EQ(Client->LastError(), kPrefix + "Request cancelled"s);
  EXPECT_EQ(Client->LastErrorCode().Kind, ekCancelled);
  for (const std::string& T : Targets())
    EXPECT_NE(T.rfind("GET ", 0), 0u) << "a status request after the cancel: " << T;
}

// --- alt text -------------------------------------------------------------------------------

struct AltCase {
  std::string Label;
  std::string Alt;
  std::string Json;  // the text as the metadata body writes it; empty: nothing is sent
};
void PrintTo(const AltCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class AltTextTest : public MediaPostTest, public ::testing::WithParamInterface<AltCase> {};

TEST_P(AltTextTest, GoesWithTheMediaIdAfterTheUpload) {
  const AltCase& C = GetParam();
  bool Failed = false;

  const std::string Id = Upload(WriteFile("a.png", MediaOctets("png", 900)), C.Alt, Failed);

  if (C.Json.empty()) {
    EXPECT_TRUE(Failed);
    EXPECT_EQ(Fake.RequestCount(), 0u);
    return;
  }
  EXPECT_FALSE(Failed) << Client->LastError();
  ASSERT_TRUE(Media.Refusals().empty()) << Media.Refusals()[0];
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"POST /2/media/upload", "POST /2/media/metadata"}));
  const RawRequest R = Fake.Requests().back();
  EXPECT_EQ(R.Header("Authorization"), "Bearer "s + kBearer);
  EXPECT_EQ(R.Header("Content-Type").rfind("application/json", 0), 0u);
  EXPECT_EQ(R.Body,
            "{\"id\":\"" + Id + "\",\"metadata\":{\"alt_text\":{\"text\":" + C.Json + "}}}");
  EXPECT_EQ(Media.Uploads().at(0).AltText, C.Alt);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AltTextTest,
    ::testing::Values(AltCase{"Plain", "a chart", "\"a chart\""},
                      AltCase{"Escapes", "say \"hi\"\\\r\n\t/\x01\xE2\x80\xA8",
                              "\"say \\\"hi\\\"\\\\\\r\\n\\t/\\u0001\\u2028\""},
                      AltCase{"ThousandCharacters", std::string(1000, '\xC3'), ""},
                      AltCase{"ThousandEuros",
                              [] {
                                std::string S;
                                for (int I = 0; I < 1000; ++I)
                                  S += "\xE2\x82\xAC";
                                return S;
                              }(),
                              [] {
                                std::string S = "\"";
                                for (int I = 0; I < 1000; ++I)
                                  S += "\xE2\x82\xAC";
                                return S + "\"";
                              }()},
                      AltCase{"ThousandAndOne", std::string(1001, 'a'), ""}),
    [](const auto& Info) { return Info.param.Label; });

// --- a file that changes while it goes up ----------------------------------------------------

struct ChangeCase {
  std::string Label;
  std::string Kind;
  std::size_t Size;
  std::uint64_t AtSent;  // the file changes after the event with this many octets sent
  long Change;           // octets added (or, negative, cut off)
  std::string Logged;
};
void PrintTo(const ChangeCase& C, std::ostream* Os) {
  *Os << C.Label;
}

class ChangedFileTest : public MediaPostTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedFileTest, FailsWithoutFinishingTheUpload) {
  const ChangeCase& C = GetParam();
  const std::string Path = WriteFile("m." + C.Kind, MediaOctets(C.Kind, C.Size));
  OnProgress = [&](const TPostProgress& P) {
    if (P.Stage == psUploading && P.SentOctets == C.AtSent)
      fs::resize_file(Path, static_cast<std::uintmax_t>(static_cast<long>(C.Size) + C.Change));
  };
  bool Failed = false;

  EXPECT_EQ(Upload(Path, "", Failed), "");

  EXPECT_TRUE(Failed);
  EXPECT_NE(Client->LastError().find("changed while it was sent: it now holds " + C.Logged),
            std::string::npos)
      << Client->LastError();
  EXPECT_EQ(Client->LastErrorCode().Kind, ekLocalFile);
  for (const std::string& T : Targets())
    EXPECT_EQ(T.find("/finalize"), std::string::npos) << T;
  EXPECT_TRUE(Media.Uploads().empty() || !Media.Uploads()[0].Finalized);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFileTest,
    ::testing::Values(ChangeCase{"ImageGrowsBeforeItIsRead", "png", 5000, 0, 100,
                                 "more than 5000 octets"},
                      ChangeCase{"ImageShrinks", "png", 5000, 0, -100, "fewer than 5000 octets"},
                      ChangeCase{"VideoShrinksMidway", "mp4", 9 * kMiB, 4 * kMiB, -1, "fewer than"},
                      ChangeCase{"VideoGrowsAtTheEnd", "mp4", 9 * kMiB, 8 * kMiB, 1, "more than"}),
    [](const auto& Info) { return Info.param.Label; });

// --- progress on the main thread ---------------------------------------------------------------

// Handed to the host's main thread without waiting for it: the upload goes on while the events
// wait in the queue, and the host then sees the latest of them once.
TEST_F(MediaPostTest, ProgressReachesTheMainThreadFoldedToTheLatest) {
  Client->RunOnMainThread = Main.Hook();
  std::vector<std::thread::id> Threads;
  OnProgress = [&](const TPostProgress&) { Threads.push_back(std::this_thread::get_id()); };
  Media.ProcessingStates({"succeeded"});
  bool Failed = true;
  std::string Id;
  std::thread Worker(
      [&] { Id = Upload(WriteFile("v.mp4", MediaOctets("mp4", 9 * kMiB)), "", Failed); });
  Worker.join();

  EXPECT_FALSE(Failed);
  EXPECT_EQ(Main.RunPending(), 1);
  ASSERT_EQ(Events.size(), 1u);
  EXPECT_EQ(Events[0].SentOctets, 9 * kMiB);
  EXPECT_EQ(Threads, std::vector<std::thread::id>{Main.Thread()});
}

// A progress event queued for a client that is gone by the time it runs does nothing.
TEST_F(MediaPostTest, ProgressQueuedPastTheClientDoesNothing) {
  Client->RunOnMainThread = Main.Hook();
  bool Failed = true;
  Upload(WriteFile("a.png", MediaOctets("png", 500)), "", Failed);
  EXPECT_FALSE(Failed);
  Client.reset();
  EXPECT_EQ(Main.RunPending(), 1);
  EXPECT_TRUE(Events.empty());
}

// --- the traffic log ----------------------------------------------------------------------------

// Each segment's octets are one line with their count and digest; the request lines, headers
// (the bearer masked), part headers and segment indexes stay; the log stays small.
TEST_F(MediaPostTest, TrafficLogKeepsTheRequestsWithoutTheMedia) {
  Media.ProcessingStates({"succeeded"});
  const std::size_t Size = 9 * kMiB + 5;
  const std::string Octets = MediaOctets("mp4", Size);
  bool Failed = true;

  Upload(WriteFile("clip.mp4", Octets), "", Failed);

  ASSERT_FALSE(Failed) << Client->LastError();
  const std::string Log = Work.Read("HttpLog.txt");
  EXPECT_LT(Log.size(), 64u * 1024) << "the log holds media octets";
  for (std::size_t Off = 0; Off < Size; Off += 4 * kMiB) {
    const std::string Segment = Octets.substr(Off, 4 * kMiB);
    const std::string Line = "\r\n" + MediaLine(Segment) + "\r\n";
    EXPECT_NE(Log.find(Line), std::string::npos) << Line;
  }
  for (const char* Kept : {"POST /2/media/upload/initialize HTTP/1.1", "/append HTTP/1.1",
                           "name=\"segment_index\"<EOL><EOL>2<EOL>", "Authorization: ********",
                           "name=\"media\"; filename=\"clip.mp4\""})
    EXPECT_NE(Log.find(Kept), std::string::npos) << Kept;
  EXPECT_EQ(Log.find(kBearer), std::string::npos);
  EXPECT_EQ(Log.find(Octets.substr(100, 24)), std::string::npos);
}

}  // namespace
}  // namespace quillot2::test
