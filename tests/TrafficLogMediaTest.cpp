// The traffic log's stand-in for media octets: whatever pieces a request comes in, the octets the
// upload marked (TTrafficLog::SentMedia) become one line with their count and SHA-256, while the
// head (masked as ever) and the rest of the body are logged as before.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "FakeService.h"
#include "LogLines.h"
#include "log/TrafficLog.h"

namespace quillot2 {
namespace {

using namespace std::string_literals;

using test::ScopedWorkDir;

const std::string kHead =
    "POST /2/media/upload/1/append HTTP/1.0\r\nAuthorization: Bearer sEcReT-bearer\r\n"
    "Content-Type: multipart/form-data; boundary=b\r\n\r\n";
const std::string kBefore =
    "--b\r\nContent-Disposition: form-data; name=\"media\"; filename=\"v.mp4\"\r\n\r\n";
const std::string kAfter =
    "\r\n--b\r\nContent-Disposition: form-data; name=\"segment_index\"\r\n\r\n3\r\n--b--\r\n";
// Media that would be masked or would break lines if it were logged: none of it may show.
const std::string kMedia = [] {
  std::string M =
      "\0\0\0\x20"
      "ftypisom\r\nAuthorization: leak\r\naccess_token=leak&\x1b[2J"s;
  while (M.size() < 200000)
    M += static_cast<char>((M.size() * 2654435761u) >> 11);
  return M;
}();

// A record's data with its line breaks as they were sent.
std::string Unspelled(const std::string& S) {
  std::string Out;
  for (std::size_t P = 0; P < S.size(); ++P) {
    if (S.compare(P, 5, "<EOL>") == 0) {
      Out += "\r\n";
      P += 4;
    } else if (S.compare(P, 4, "<CR>") == 0 || S.compare(P, 4, "<LF>") == 0) {
      Out += S[P + 1] == 'C' ? '\r' : '\n';
      P += 3;
    } else {
      Out += S[P];
    }
  }
  return Out;
}

// The data of the Sent records joined in order (however the pieces cut them), with each
// stand-in line as its own entry.
std::vector<std::string> SentData(const std::string& Log) {
  std::vector<std::string> Out{""};
  for (const auto& R : test::TrafficRecords(Log)) {
    if (R.Kind == "Sent") {
      Out.back() += Unspelled(R.Data);
    } else if (R.Kind.empty() && R.Data.rfind("[", 0) == 0) {
      Out.push_back(R.Data);
      Out.emplace_back();
    }
  }
  return Out;
}

class MediaInLogTest : public testing::TestWithParam<std::size_t> {
 protected:
  // Sends the request in pieces of GetParam() octets (0: one piece), Hops times over fresh
  // connections as a redirect does, then an answer.
  std::string Run(int Hops, bool Marked) {
    TTrafficLog Log(Work.Path() + "/HttpLog.txt");
    EXPECT_TRUE(Log.Activate());
    const std::string Request = kHead + kBefore + kMedia + kAfter;
    if (Marked)
      Log.SentMedia(kBefore.size(), kMedia.size());
    for (int H = 0; H < Hops; ++H) {
      Log.ConnectionOpened();
      const std::size_t Piece = GetParam() ? GetParam() : Request.size();
      for (std::size_t P = 0; P < Request.size(); P += Piece)
        Log.DataSent(std::string_view(Request).substr(P, Piece));
      Log.DataReceived("HTTP/1.1 200 OK\r\n\r\n{}");
      Log.ConnectionClosed();
    }
    Log.SentMedia(0, 0);
    Log.Deactivate();
    return Work.Read("HttpLog.txt");
  }
  ScopedWorkDir Work;
};

TEST_P(MediaInLogTest, OneLineStandsForTheMediaOfEachHop) {
  const std::string Log = Run(2, true);

  const std::string Line = test::MediaLine(kMedia);
  const std::string Head =
      "POST /2/media/upload/1/append HTTP/1.0\r\nAuthorization: ********\r\n"
      "Content-Type: multipart/form-data; boundary=b\r\n\r\n";
  EXPECT_EQ(SentData(Log), (std::vector<std::string>{Head + kBefore, Line, kAfter + Head + kBefore,
                                                     Line, kAfter}));
  EXPECT_EQ(Log.find("leak"), std::string::npos);
  EXPECT_EQ(Log.find("sEcReT"), std::string::npos);
  EXPECT_EQ(Log.find("ftypisom"), std::string::npos);
  EXPECT_LT(Log.size(), 64u * 1024);
}

// Without the mark the body is logged as ever: its first 64 KiB, then how much was left out.
TEST_P(MediaInLogTest, UnmarkedBodiesAreCutAsBefore) {
  const std::string Log = Run(1, false);
  EXPECT_NE(SentData(Log).front().find("ftypisom"), std::string::npos);
  EXPECT_EQ(Log.find("octets of media"), std::string::npos);
  const std::size_t Body = kBefore.size() + kMedia.size() + kAfter.size();
  EXPECT_NE(Log.find("[" + std::to_string(Body - TTrafficLog::kMaxLoggedBody) +
                     " more octets not logged]"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Pieces, MediaInLogTest, testing::Values(0, 1, 7, 65536),
                         [](const auto& Info) { return "piece_" + std::to_string(Info.param); });

}  // namespace
}  // namespace quillot2
