// The media upload against the loopback fake: what is sent (signature, multipart body byte for
// byte, boundary), what is taken from the answer, and the failure table.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "FakeService.h"
#include "PostChecks.h"
#include "TestAccess.h"

namespace quillot2::test {
namespace {

namespace fs = std::filesystem;
using Access = TQuillot2TestAccess;
using namespace std::string_literals;

const char* const kUploadPath = "/1.1/media/upload.json";
const char* const kMediaAnswer =
    R"({"media_id":710511363345354753,"media_id_string":"710511363345354753","size":11})";

class UploadTest : public PostFixture {
 protected:
  void SetUp() override {
    PostFixture::SetUp();
    // A request operation clears these before it signs; an upload that sends nothing does not.
    Client->v1_CallBack = "oob";
    Client->v1_Verifier = "1234567";
    Client->v1_Status = "status";
    Client->v1_Nonce = "nonce-before";
    Mark();
  }

  std::string WriteFile(const std::string& RelPath, const std::string& Octets) {
    const fs::path P = fs::path(Work.Path()) / RelPath;
    fs::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Octets;
    return P.string();
  }
  std::string Upload(const std::string& Path) { return Access::UploadImage(*Client, Path); }

  // A setting no operation writes: it survives until the HTTP client is made anew.
  void Mark() { Access::Http(*Client)->Request.MaxRedirects = 7; }
  bool Remade() { return Access::Http(*Client)->Request.MaxRedirects != 7; }

  void ExpectFieldsCleared() {
    EXPECT_EQ(Client->v1_CallBack, "");
    EXPECT_EQ(Client->v1_Verifier, "");
    EXPECT_EQ(Client->v1_Status, "");
    EXPECT_EQ(Client->AuthState_v1(), osAuthorized);
  }

  // One "HttpError.log" line of the upload whose message contains Fragment.
  void ExpectOneErrorLine(const std::string& Fragment) {
    const std::string Log = Work.Read("HttpError.log");
    EXPECT_EQ(CountLines(Log), 1u) << Log;
    EXPECT_TRUE(IsErrorLogLine(Log, "TQuillot2.UploadImage: ")) << Log;
    EXPECT_NE(Log.find(Fragment), std::string::npos) << Log;
  }
};

// No file at the path: nothing is signed, sent, logged or changed.
class UploadNothingTest : public UploadTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UploadNothingTest, SendsNothing) {
  fs::create_directories(fs::path(Work.Path()) / "folder");
  fs::create_symlink(fs::path(Work.Path()) / "gone.png", fs::path(Work.Path()) / "dangling.png");
  const std::string Path = GetParam().empty() ? "" : Work.Path() + "/" + GetParam();

  EXPECT_EQ(Upload(Path), "");
  EXPECT_EQ(Fake.RequestCount(), 0u);
  EXPECT_FALSE(Work.Exists("HttpError.log"));
  EXPECT_EQ(Client->v1_Nonce, "nonce-before");
  EXPECT_EQ(Client->v1_CallBack, "oob");
  EXPECT_FALSE(Remade());
}

INSTANTIATE_TEST_SUITE_P(Paths, UploadNothingTest,
                         ::testing::Values("missing.png", "folder", "folder/", "dangling.png", ""));

struct FilePart {
  std::string Label;
  std::string RelPath;
  std::string Octets;
  std::string SentName;  // the filename of the part header
};
void PrintTo(const FilePart& C, std::ostream* Os) {
  *Os << C.Label;
}

class UploadBodyTest : public UploadTest, public ::testing::WithParamInterface<FilePart> {};

TEST_P(UploadBodyTest, SendsOneSignedPartByteForByte) {
  const FilePart& F = GetParam();
  const std::string Path = WriteFile(F.RelPath, F.Octets);
  Fake.On(kUploadPath, [](const RawRequest&) { return Answer::Json(kMediaAnswer); });

  EXPECT_EQ(Upload(Path), "710511363345354753");

  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  const RawRequest& R = Requests[0];
  EXPECT_EQ(R.RequestLine, "POST /1.1/media/upload.json HTTP/1.1");
  const std::string Boundary = ExpectedBoundary(NowUtc.load());
  ASSERT_EQ(Boundary.size(), 23u);
  EXPECT_EQ(R.Header("Content-Type"), "multipart/form-data; boundary=" + Boundary);
  EXPECT_EQ(R.Body, MultipartBody(Boundary, F.SentName, F.Octets));
  EXPECT_EQ(R.Header("Accept-Encoding"), "gzip, deflate, identity");

  std::map<std::string, std::string> P;
  EXPECT_EQ(CheckOAuth1(R, kConsumerSecret, kTokenSecret, P), "");
  std::set<std::string> Names;
  for (const auto& [Name, Value] : P)
    Names.insert(Name);
  EXPECT_EQ(Names, (std::set<std::string>{"oauth_consumer_key", "oauth_nonce", "oauth_signature",
                                          "oauth_signature_method", "oauth_timestamp",
                                          "oauth_token", "oauth_version"}));
  EXPECT_EQ(P["oauth_consumer_key"], kConsumerKey);
  EXPECT_EQ(P["oauth_token"], kToken);
  EXPECT_EQ(P["oauth_nonce"], Client->v1_Nonce);

  ExpectFieldsCleared();
  EXPECT_FALSE(Work.Exists("HttpError.log"));
  EXPECT_FALSE(Remade());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UploadBodyTest,
    ::testing::Values(FilePart{"SignatureOnly", "tiny.bin", "\xFF\xD8\xFF"s, "tiny.bin"},
                      FilePart{"Binary", "raw.dat",
                               "\x89PNG\r\n\x1a\n\r\n\0\r\r\n\n\0\xff\xfe--x\r\n"s, "raw.dat"},
                      FilePart{"NameWithoutFolder", "some/folder/photo.png",
                               "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "photo.png"},
                      FilePart{"NonAsciiName", "\xd1\x84\xd0\xbe\xd1\x82\xd0\xbe.png",
                               "\xFF\xD8\xFF\xE0"s, "=?UTF-8?B?0YTQvtGC0L4ucG5n?="},
                      FilePart{"QuoteInName", "a\"b.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s,
                               "=?UTF-8?B?YSJiLnBuZw==?="}),
    [](const auto& Info) { return Info.param.Label; });

TEST_F(UploadTest, BoundaryFollowsTheMillisecond) {
  const std::string Path = WriteFile("p.png", MediaOctets("png", 32));
  Fake.On(kUploadPath, [](const RawRequest&) { return Answer::Json(kMediaAnswer); });
  const std::int64_t First = NowUtc.load();
  Upload(Path);
  NowUtc = First + 1;
  Upload(Path);
  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 2u);
  EXPECT_EQ(Requests[0].Header("Content-Type"),
            "multipart/form-data; boundary=" + ExpectedBoundary(First));
  EXPECT_EQ(Requests[1].Header("Content-Type"),
            "multipart/form-data; boundary=" + ExpectedBoundary(First + 1));
  EXPECT_NE(Requests[0].Header("Content-Type"), Requests[1].Header("Content-Type"));
}

struct AnswerCase {
  std::string Label;
  Answer Reply;
  std::string MediaId;
  std::string Logged;  // fragment of the error-log line; empty: nothing logged, no new client
};
void PrintTo(const AnswerCase& C, std::ostream* Os) {
  *Os << C.Label;
}

Answer WithStatus(int Status, const std::string& Body) {
  Answer A = Answer::Json(Body, Status);
  return A;
}

Answer Gzipped(const std::string& Body) {
  Answer A = Answer::Json(Body);
  A.Encoding = Answer::Gzip;
  return A;
}

class UploadAnswerTest : public UploadTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(UploadAnswerTest, TakesTheMediaIdOrFails) {
  const AnswerCase& C = GetParam();
  const std::string Path = WriteFile("photo.png", MediaOctets("png", 64));
  Fake.On(kUploadPath, [&C](const RawRequest&) { return C.Reply; });

  EXPECT_EQ(Upload(Path), C.MediaId);
  EXPECT_EQ(Fake.RequestCount(), 1u);
  ExpectFieldsCleared();
  if (C.Logged.empty()) {
    EXPECT_FALSE(Work.Exists("HttpError.log")) << Work.Read("HttpError.log");
    EXPECT_FALSE(Remade());
  } else {
    ExpectOneErrorLine(C.Logged);
    EXPECT_TRUE(Remade());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UploadAnswerTest,
    ::testing::Values(
        AnswerCase{"IdString", Answer::Json(R"({"media_id_string":"42"})"), "42", ""},
        AnswerCase{"Gzip", Gzipped(kMediaAnswer), "710511363345354753", ""},
        AnswerCase{"IdOnlyAsNumber", Answer::Json(R"({"media_id":710511363345354753})"), "", ""},
        AnswerCase{"EmptyBody", Answer::Json(""), "", ""},
        AnswerCase{"NotJson", Answer::Json("<html>busy</html>"), "", ""},
        AnswerCase{"JsonArray", Answer::Json(R"(["42"])"), "", "Invalid class typecast"},
        AnswerCase{"JsonString", Answer::Json(R"("42")"), "", "Invalid class typecast"},
        AnswerCase{"Unauthorized", WithStatus(401, kMediaAnswer), "", "401 Unauthorized"},
        AnswerCase{"Unavailable", WithStatus(503, "{}"), "", "503"}),
    [](const auto& Info) { return Info.param.Label; });

// Files the upload must not send whatever the path is called: anything but an image or GIF of
// the media table within the one-request limit, a link leading to such a file included.
struct RefusedFile {
  std::string Label;
  std::string Octets;
  bool ThroughLink;  // the path is a symbolic link to the file
  std::string Logged;
};
void PrintTo(const RefusedFile& C, std::ostream* Os) {
  *Os << C.Label;
}

class UploadRefusedTest : public UploadTest, public ::testing::WithParamInterface<RefusedFile> {};

TEST_P(UploadRefusedTest, SendsNothingAndSaysWhy) {
  const RefusedFile& C = GetParam();
  std::string Path = WriteFile("target.bin", C.Octets);
  if (C.ThroughLink) {
    const std::string Link = Work.Path() + "/chart.png";
    fs::create_symlink(Path, Link);
    Path = Link;
  }

  EXPECT_EQ(Upload(Path), "");

  EXPECT_EQ(Fake.RequestCount(), 0u);
  ExpectOneErrorLine(C.Logged);
  EXPECT_EQ(Client->LastErrorCode().Kind, ekLocalFile);
  EXPECT_TRUE(Remade());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UploadRefusedTest,
    ::testing::Values(
        RefusedFile{"Empty", "", false, "is not a PNG, JPEG, WEBP, GIF, MP4 or MOV file"},
        RefusedFile{"KeyFileBehindImageName", "-----BEGIN PRIVATE KEY-----\nMIIE\n", true,
                    "is not a PNG"},
        RefusedFile{"LargeRandom", MediaOctets("text", 30u << 20), false, "is not a PNG"},
        RefusedFile{"PngOver5MB", MediaOctets("png", (5u << 20) + 1), false,
                    "images go up to 5 MiB"},
        RefusedFile{"GifOverOneRequest", MediaOctets("gif", 6u << 20), true,
                    "goes up only through API 2.0"},
        RefusedFile{"SmallGifAsWell", MediaOctets("gif", 3000), false,
                    "goes up only through API 2.0"},
        RefusedFile{"Video", MediaOctets("mp4", 4096), false, "goes up only through API 2.0"}),
    [](const auto& Info) { return Info.param.Label; });

// A file that is there but cannot be read: logged, nothing sent, a new HTTP client.
TEST_F(UploadTest, UnreadableFileIsLoggedAndSendsNothing) {
  const std::string Fifo = Work.Path() + "/pipe.png";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  std::vector<std::string> Paths{Fifo};
  if (::geteuid() != 0) {  // root reads a file of mode 000 all the same
    Paths.push_back(WriteFile("locked.png", MediaOctets("png", 64)));
    fs::permissions(Paths.back(), fs::perms::none);
  }
  for (const std::string& Path : Paths) {
    SCOPED_TRACE(Path);
    fs::remove(fs::path(Work.Path()) / "HttpError.log");
    Mark();
    EXPECT_EQ(Upload(Path), "");
    ExpectOneErrorLine("Cannot open file \"" + Path + "\"");
    EXPECT_TRUE(Remade());
    ExpectFieldsCleared();
  }
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

}  // namespace
}  // namespace quillot2::test
