// tquillot2 end to end (CliFixture.h) as a script uses it: --json on status and post, the text of
// a post from standard input or a file, and the status of a post whose local files could not be
// written.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CliFixture.h"
#include "MediaServer.h"
#include "token/JsonText.h"

namespace quillot2::test {
namespace {

// The one JSON object a run wrote on standard output.
rapidjson::Document JsonOf(const CliRun& R) {
  rapidjson::Document D;
  D.Parse(R.End.Out.c_str());
  EXPECT_FALSE(D.HasParseError()) << R;
  EXPECT_TRUE(D.IsObject()) << R;
  EXPECT_EQ(std::count(R.End.Out.begin(), R.End.Out.end(), '\n'), 1) << R;
  return D;
}

std::vector<std::string> Strings(const rapidjson::Value& Array) {
  std::vector<std::string> Out;
  for (const auto& V : Array.GetArray())
    Out.emplace_back(V.GetString());
  return Out;
}

class CliJsonTest : public CliTest {
 protected:
  std::vector<std::string> Secrets() const {
    const auto& S = Server->Settings();
    return {kAccessToken, kAccessSecret, kBearer, kRefresh, S.ConsumerSecret, S.ClientSecret};
  }
};

TEST_F(CliJsonTest, StatusWritesOneObjectWithoutASecret) {
  WindowWrites_v1(false);
  WindowWrites_v2(true, 3 * 3600 * 1000);
  const CliRun R = Tq({"status", "--json"});
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Err, "");
  const rapidjson::Document D = JsonOf(R);
  ASSERT_TRUE(D.IsObject());
  EXPECT_EQ(std::string(D["folder"].GetString()), Named(Dir));
  const auto& V1 = D["api_1_1"];
  EXPECT_FALSE(V1["authorized"].GetBool());
  EXPECT_EQ(std::string(V1["consumer_key"]["first"].GetString()),
            Server->Settings().ConsumerKey.substr(0, 4));
  EXPECT_EQ(V1["consumer_key"]["length"].GetInt(),
            static_cast<int>(Server->Settings().ConsumerKey.size()));
  EXPECT_TRUE(V1["consumer_secret"]["set"].GetBool());
  EXPECT_FALSE(V1["consumer_secret"].HasMember("first"));
  EXPECT_FALSE(V1["access_token_set"].GetBool());
  const auto& V2 = D["api_2_0"];
  EXPECT_TRUE(V2["authorized"].GetBool());
  EXPECT_EQ(Strings(V2["scopes"]), (std::vector<std::string>{"tweet.read", "tweet.write",
                                                             "users.read", "offline.access"}));
  EXPECT_EQ(std::string(V2["redirect_url"].GetString()), Server->Settings().RedirectUri);
  EXPECT_GE(V2["token_age_seconds"].GetInt64(), 3 * 3600);
  EXPECT_TRUE(V2["refreshed_before_next_post"].GetBool());
  for (const auto& Secret : Secrets())
    EXPECT_EQ(R.End.Out.find(Secret), std::string::npos) << Secret;

  // Nothing signed in: the object still, and status 4.
  fs::remove(Dir + "/v2_Tokens.json");
  const CliRun None = Tq({"--json", "status"});
  EXPECT_TRUE(None.Ok(4)) << None;
  EXPECT_FALSE(JsonOf(None)["api_2_0"]["authorized"].GetBool());
}

// A folder named with octets that are no UTF-8 still gives JSON a strict reader takes: each such
// octet written as \xHH, as the messages write it.
TEST_F(CliJsonTest, StatusInAFolderNamedWithInvalidUtf8IsValidJson) {
  const std::string Odd = Root + "/caf\xE9-\xFF\xC3\xA9";
  fs::create_directory(Odd);
  ChildProcess P(Argv({"--dir", Odd, "--json", "status"}, false), Env());
  const CliRun R{P.Finish()};
  EXPECT_TRUE(R.Ok(4)) << R;
  rapidjson::Document D;
  D.Parse<rapidjson::kParseValidateEncodingFlag>(R.End.Out.c_str());
  ASSERT_FALSE(D.HasParseError()) << R;
  ASSERT_TRUE(D.IsObject() && D["folder"].IsString()) << R;
  EXPECT_EQ(std::string(D["folder"].GetString()), Named(Root) + "/caf\\xe9-\\xff\xC3\xA9");
}

// An id from the service that is no tweet id (digits) is neither printed nor used as the next
// post's reply target.
TEST_F(CliTest, AnIdThatIsNotDigitsIsNeitherPrintedNorReused) {
  WindowWrites_v2(true);
  for (const std::vector<std::string>& Command :
       {std::vector<std::string>{"post", "hi"}, std::vector<std::string>{"thread", "a", "b"}}) {
    Fake.ClearRequests();
    Fake.Queue("/2/tweets", Answer::Json(R"({"data":{"id":"12\u001b]0;x","text":"a"}})", 201));
    const CliRun R = Tq(Command);
    EXPECT_TRUE(R.Ok(1)) << R;
    EXPECT_EQ(R.End.Out, "") << R;
    EXPECT_EQ(RequestsTo("/2/tweets"), 1u) << R;
  }
}

TEST_F(CliJsonTest, PostWritesTheIdScopesAndFiles) {
  MediaServer Media(Fake, kBearer);
  WindowWrites_v2(true, 60000, kRefresh, "tweet.read tweet.write offline.access media.write");
  WriteAll(Root + "/picture.png", "\x89PNG\r\n\x1a\na small picture");
  const CliRun R = Tq({"post", "hello", "--image", Root + "/picture.png", "--json"});
  ASSERT_TRUE(R.Ok(0)) << R;
  const rapidjson::Document D = JsonOf(R);
  ASSERT_TRUE(D.IsObject());
  EXPECT_EQ(std::string(D["id"].GetString()), kTweetId);
  EXPECT_EQ(Strings(D["scopes"]), (std::vector<std::string>{"tweet.read", "tweet.write",
                                                            "offline.access", "media.write"}));
  EXPECT_EQ(std::string(D["image"]["file"].GetString()), Root + "/picture.png");
  EXPECT_TRUE(D["image"]["uploaded"].GetBool());
  EXPECT_EQ(std::string(D["image"]["through"].GetString()), "API 2.0");
  EXPECT_FALSE(D["tokens_refreshed"].GetBool());
  EXPECT_TRUE(D["files_written"].GetBool());
  EXPECT_EQ(std::string(D["token_file"].GetString()), Named(Dir) + "/v2_Tokens.json");
  EXPECT_EQ(std::string(D["tweet_log"].GetString()), Named(Dir) + "/Twitter.log");
  for (const auto& Secret : Secrets())
    EXPECT_EQ(R.End.Out.find(Secret), std::string::npos) << Secret;
}

// --- The text of a post --------------------------------------------------------------------------

struct TextCase {
  const char* Name;
  std::vector<std::string> Command;  // "{file}" stands for the text file
  std::string Input;                 // standard input
  std::string FileText;              // the text file's content
  std::string Sent;                  // the tweet's text as sent
};

void PrintTo(const TextCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliPostText : public CliTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CliPostText, IsTakenFromWhereTheCommandSays) {
  const TextCase& C = GetParam();
  WindowWrites_v2(true);
  WriteAll(Root + "/tweet.txt", C.FileText);
  std::vector<std::string> Command = C.Command;
  // Relative to where the program starts, not to its folder.
  for (auto& W : Command)
    if (const std::size_t At = W.find("{file}"); At != std::string::npos)
      W.replace(At, 6, "../tweet.txt");
  ChildProcess P(Argv(Command), Env(), Dir);
  P.Write(C.Input);
  const CliRun R{P.Finish()};
  ASSERT_TRUE(R.Ok(0)) << R;
  EXPECT_EQ(R.End.Out, std::string(kTweetId) + "\n");
  const auto Requests = Fake.Requests();
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Body, "{\"text\":" + JsonQuoteTweet(C.Sent) + "}");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CliPostText,
    ::testing::Values(
        TextCase{"StandardInput", {"post", "-"}, "from a pipe\n", "", "from a pipe"},
        TextCase{"StandardInputOfLines",
                 {"post", "-"},
                 "first line\r\nsecond line\n\n",
                 "",
                 "first line\r\nsecond line"},
        TextCase{"File", {"post", "--file", "{file}"}, "", "from a file\n", "from a file"},
        TextCase{
            "FileBeginningWithADash", {"post", "--file={file}"}, "", "-5 degrees", "-5 degrees"},
        // As for cat: "-" is standard input after "--" too.
        TextCase{"DashAfterTheOptionsEnd", {"post", "--", "-"}, "piped", "", "piped"}),
    [](const ::testing::TestParamInfo<TextCase>& I) { return std::string(I.param.Name); });

TEST_F(CliTest, PostRefusesATextFileItCannotUseAndSendsNothing) {
  WindowWrites_v2(true);
  WriteAll(Root + "/empty.txt", "\n\n");
  WriteAll(Root + "/latin1.txt", "caf\xE9");
  fs::create_directory(Root + "/folder.txt");
  for (const auto& [File, Says] : std::vector<std::pair<std::string, std::string>>{
           {Root + "/missing.txt", "--file: cannot read " + Root + "/missing.txt"},
           {Root + "/folder.txt", "not a regular file"},
           {Root + "/empty.txt", "holds no text"},
           {Root + "/latin1.txt", "is not UTF-8 text"}}) {
    const CliRun R = Tq({"post", "--file", File});
    EXPECT_TRUE(R.Ok(2)) << R;
    EXPECT_NE(R.End.Err.find(Says), std::string::npos) << R;
  }
  const CliRun Twice = Tq({"post", "text", "--file", Root + "/empty.txt"});
  EXPECT_TRUE(Twice.Ok(2)) << Twice;
  EXPECT_NE(Twice.End.Err.find("takes its text once"), std::string::npos) << Twice;
  EXPECT_EQ(Fake.RequestCount(), 0u);
}

// --- Posted, but a local file not written --------------------------------------------------------

TEST_F(CliTest, APostWhoseTweetLogCannotBeWrittenExitsThree) {
  WindowWrites_v2(true);
  fs::create_directory(Dir + "/Twitter.log");  // no file can be appended there
  const CliRun R = Tq({"post", "hello", "--json"});
  EXPECT_TRUE(R.Ok(3)) << R;
  // The tweet went out: a script learns its id, and that it must not post again.
  rapidjson::Document D;
  D.Parse(R.End.Out.c_str());
  ASSERT_TRUE(D.IsObject()) << R;
  EXPECT_EQ(std::string(D["id"].GetString()), kTweetId);
  EXPECT_FALSE(D["files_written"].GetBool());
  EXPECT_NE(
      R.End.Err.find("the tweet went out, but " + Named(Dir) + "/Twitter.log could not be written"),
      std::string::npos)
      << R;
  EXPECT_EQ(RequestsTo("/2/tweets"), 1u);
}

}  // namespace
}  // namespace quillot2::test
