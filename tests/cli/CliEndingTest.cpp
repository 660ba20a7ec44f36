// How a run of tquillot2 ends when the world does not cooperate: a signal during a request, a
// request that never ends, a FIFO given as a file, logs that cannot be written after the tweet
// went out.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "CliFixture.h"

namespace quillot2::test {
namespace {

using namespace std::chrono_literals;

Answer Held(const std::string& Body = "{}") {
  Answer A = Answer::Json(Body);
  A.Delay = 60s;
  return A;
}

struct SignalCase {
  const char* Name;
  std::vector<std::string> Command;
  const char* HeldPath;  // the request under way when the signal comes
  int Signal;
  const char* Said;  // on standard error
  // The token files of the window program: "v1keys", "v2keys" (keys only), "v2" (signed in),
  // "v2old" (signed in, tokens due for a refresh), "v1v2" (both signed in).
  const char* Tokens;
  bool ImageFile = false;
};
void PrintTo(const SignalCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliSignalDuringRequest : public CliTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  void WriteTokens(const std::string& Tokens) {
    if (Tokens.find("v1") != std::string::npos)
      WindowWrites_v1(Tokens == "v1v2");
    if (Tokens.find("v2") != std::string::npos)
      WindowWrites_v2(Tokens != "v2keys", Tokens == "v2old" ? 8000000 : 60000);
  }
};

// The run ends soon after the signal (the answer it waited for would take a minute), by that
// signal, saying what became of the work; no tweet goes out after it.
TEST_P(CliSignalDuringRequest, EndsByTheSignalSayingWhatHappened) {
  const SignalCase& C = GetParam();
  WriteTokens(C.Tokens);
  Fake.Queue(C.HeldPath, Held());
  std::vector<std::string> Command = C.Command;
  if (C.ImageFile) {
    WriteAll(Dir + "/chart.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'p'));
    Command.insert(Command.end(), {"--image", Dir + "/chart.png"});
  }
  ChildProcess P(Argv(Command), Env(Root + "/browser.sh"));
  P.CloseInput();
  for (int I = 0; I < 3000 && RequestsTo(C.HeldPath) == 0; ++I)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(RequestsTo(C.HeldPath), 1u);
  P.Signal(C.Signal);
  const CliRun R{P.Finish(10s)};
  EXPECT_FALSE(R.End.TimedOut) << R;
  EXPECT_FALSE(R.End.Exited) << R;
  EXPECT_EQ(R.End.Signal, C.Signal) << R;
  EXPECT_NE(R.End.Err.find(C.Said), std::string::npos) << R;
  EXPECT_EQ(RequestsTo("/2/tweets"), C.HeldPath == std::string("/2/tweets") ? 1u : 0u);
  EXPECT_EQ(R.End.Out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CliSignalDuringRequest,
    ::testing::Values(SignalCase{"LoginV1RequestToken",
                                 {"login", "v1"},
                                 "/oauth/request_token",
                                 SIGINT,
                                 "interrupted; nothing stored",
                                 "v1keys"},
                      SignalCase{"LoginV2TokenRequest",
                                 {"login", "v2"},
                                 "/2/oauth2/token",
                                 SIGTERM,
                                 "interrupted; nothing stored",
                                 "v2keys"},
                      SignalCase{"PostRefresh",
                                 {"post", "hi"},
                                 "/2/oauth2/token",
                                 SIGHUP,
                                 "interrupted; nothing posted",
                                 "v2old"},
                      SignalCase{"PostUpload",
                                 {"post", "hi"},
                                 "/2/media/upload",
                                 SIGINT,
                                 "interrupted; nothing posted",
                                 "v1v2",
                                 true},
                      SignalCase{
                          "PostTweet",
                          {"post", "hi"},
                          "/2/tweets",
                          SIGTERM,
                          "interrupted after the tweet request went out; it may have been posted",
                          "v2"},
                      // The revocation is cancelled: the tokens are forgotten as after a refusal,
                      // which the run says, and API 1.1 is left as it was.
                      SignalCase{"LogoutRevoke",
                                 {"logout", "v2"},
                                 "/2/oauth2/revoke",
                                 SIGINT,
                                 "did not confirm their revocation",
                                 "v2"},
                      SignalCase{"LogoutAllRevoke",
                                 {"logout", "all"},
                                 "/2/oauth2/revoke",
                                 SIGTERM,
                                 "tquillot2: interrupted; API 1.1 is still signed in",
                                 "v1v2"},
                      SignalCase{"LogoutHangUp",
                                 {"logout", "v2"},
                                 "/2/oauth2/revoke",
                                 SIGHUP,
                                 "tquillot2: interrupted",
                                 "v2"}),
    [](const auto& I) { return std::string(I.param.Name); });

// A signal that comes while the posted tweet's id waits to be written (the reader of the pipe
// is slow) does not lose the id: it is written through before the default handlers come back.
TEST_F(CliTest, APostedTweetsIdSurvivesASignalWhileItIsWritten) {
  WindowWrites_v2(true);
  ChildProcess P(Argv({"post", "hi"}), Env(), ChildProcess::HeldOutput{});
  P.CloseInput();
  for (int I = 0; I < 3000 && File("Twitter.log").empty(); ++I)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(File("Twitter.log").empty());
  // The answer is in: the run is about to write the id into the full pipe, and waits there.
  std::this_thread::sleep_for(500ms);
  P.Signal(SIGINT);
  std::this_thread::sleep_for(200ms);
  P.ReleaseOutput();
  const CliRun R{P.Finish(10s)};
  EXPECT_FALSE(R.End.TimedOut) << R;
  EXPECT_EQ(R.End.Out.substr(std::min(R.End.Out.size(), P.OutputFill())),
            std::string(kTweetId) + "\n")
      << R;
}

// --timeout bounds each request: a tweet answer that never comes fails the post, which says the
// tweet may exist.
TEST_F(CliTest, TimeoutEndsARequestWithoutAnswer) {
  WindowWrites_v2(true);
  Fake.Queue("/2/tweets", Held());
  const CliRun R = Tq({"--timeout", "1", "post", "hi"});
  EXPECT_TRUE(R.Ok(1)) << R;
  EXPECT_NE(R.End.Err.find("the tweet request went out, but no answer came (Request timed out: no "
                           "complete answer within 1 s): it may have been posted"),
            std::string::npos)
      << R;
  EXPECT_EQ(R.End.Out, "");
}

// A FIFO named as a file would block the open until a writer came: it is refused as a usage
// error at once.
class CliFifoArgument : public CliTest,
                        public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliFifoArgument, IsRefusedAtOnce) {
  WindowWrites_v2(true);
  const std::string Fifo = Root + "/fifo";
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  std::vector<std::string> Command = GetParam();
  for (auto& W : Command)
    if (W == "FIFO")
      W = Fifo;
  ChildProcess P(Argv(Command), Env());
  const CliRun R{P.Finish(10s)};
  EXPECT_TRUE(R.Ok(2)) << R;
  EXPECT_NE(R.End.Err.find(Fifo + ": not a regular file"), std::string::npos) << R;
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliFifoArgument,
    ::testing::Values(std::vector<std::string>{"--ca-file", "FIFO", "status"},
                      std::vector<std::string>{"post", "hi", "--image", "FIFO"},
                      std::vector<std::string>{"post", "--file", "FIFO"}),
    [](const auto& I) {
      return std::string(I.param[0] != "post" ? "ca" : I.param[1] == "--file" ? "file" : "image");
    });

// The service took the tweet, but the folder's logs cannot be written (a full disk looks the
// same): the id still reaches standard output, so that a script does not post twice, and the run
// says what was not written and exits 3.
class CliLogsNotWritten : public CliTest,
                          public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(CliLogsNotWritten, StillPrintsTheIdAndExitsThree) {
  WindowWrites_v2(true);
  for (const std::string& Log : GetParam())
    fs::create_directory(Dir + "/" + Log);  // where the log file should be
  const CliRun R = Tq({"post", "hi"});
  EXPECT_TRUE(R.Ok(3)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n") << R;
  EXPECT_NE(R.End.Err.find("the tweet went out, but " + Named(Dir) +
                           "/Twitter.log could not be "
                           "written"),
            std::string::npos)
      << R;
  EXPECT_EQ(RequestsTo("/2/tweets"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Folders, CliLogsNotWritten,
                         ::testing::Values(std::vector<std::string>{"Twitter.log"},
                                           std::vector<std::string>{"Twitter.log",
                                                                    "HttpError.log"}),
                         [](const auto& I) { return std::to_string(I.param.size()) + "Logs"; });

}  // namespace
}  // namespace quillot2::test
