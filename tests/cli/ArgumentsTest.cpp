// The command line of tquillot2, read in process: where options may stand, their two spellings,
// "--" and the help, the words each command takes, and the reason given for each wrong command
// line, which the program ends with status 2 (a few runs of the program in CliTest.cpp show the
// usage line that goes with it).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Arguments.h"
#include "Commands.h"

namespace quillot2::cli {
namespace {

// One row of the tables below. An empty Wrong means that the line must parse and Expected is
// compared; with a non-empty Wrong, Expected is never looked at, so the refused rows pass {} for
// it.
struct ParseCase {
  // Becomes the last part of the test's name through the lambda at the end of each table, so it
  // has to be unique within its table and made of letters and digits.
  const char* Name;
  std::vector<std::string> Args;  // after the program's name
  const char* Wrong;              // part of the reason; "" when the command line is right
  TArguments Expected;            // when it is right
};

// Found by gtest through the namespace of ParseCase; without it a failing case would be printed as
// raw bytes.
void PrintTo(const ParseCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// A TArguments as Fill leaves a default one.
TArguments Parsed(void (*Fill)(TArguments&)) {
  // Starting from a default object lets a row set only the fields its options change; all others
  // are then expected to keep their defaults. Fill is a plain function pointer, so the lambdas in
  // the table may not capture anything.
  TArguments A;
  Fill(A);
  return A;
}

// The result borrows the characters of Args, so Args has to outlive it. It has no closing null
// pointer, so callers must pass its size along: {"post", "hi"} gives three entries and a count of
// 3.
std::vector<const char*> Argv(const std::vector<std::string>& Args) {
  // Stands in the program's name slot, which the rows leave out of their Args.
  std::vector<const char*> Argv = {"tquillot2"};
  // The loop variable must be a reference: c_str() of a copy would dangle after each turn.
  for (const std::string& A : Args)
    Argv.push_back(A.c_str());
  return Argv;
}

// Carries no state of its own; it exists so that both tables, Right and Wrong, can run the same
// test body.
class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgumentsTest, ReadsTheCommandLineOrSaysWhatIsWrong) {
  const ParseCase& C = GetParam();
  // V points into the strings of C, which gtest keeps for the whole test, so it can serve both the
  // parser and Run.
  const std::vector<const char*> V = Argv(C.Args);
  TArguments A;
  // Proves that the parser resets its result rather than adding to it: a row without --dir, such
  // as Status, expects the default Dir, and this text would show up in the comparison if it
  // survived.
  A.Dir = "left over from before";
  const std::string Wrong = ParseArguments(static_cast<int>(V.size()), V.data(), A);
  // Looks at the first character only, which is the terminator when the row expects no error.
  if (*C.Wrong) {
    // A partial match, so a row pins only the words it quotes and the rest of the reason may
    // change freely.
    EXPECT_NE(Wrong.find(C.Wrong), std::string::npos) << Wrong;
    // The program ends there, before anything is read or written.
    EXPECT_EQ(cli::Run(static_cast<int>(V.size()), V.data()), kExitUsage);
    // What A holds after a refusal is not checked.
    return;
  }
  // Has to stop the test here: comparing the fields of a line that was refused would only bury the
  // reason under further failures.
  ASSERT_EQ(Wrong, "");
  // The fields are compared one by one, so a row that sets a field not listed here would pass
  // without that field being checked. Replies, media and polls are not in this list; they are
  // checked in the separate test further down.
  const TArguments& E = C.Expected;
  EXPECT_EQ(A.Command, E.Command);
  EXPECT_EQ(A.Words, E.Words);
  EXPECT_EQ(A.Help, E.Help);
  EXPECT_EQ(A.Dir, E.Dir);
  EXPECT_EQ(A.ApiHost, E.ApiHost);
  EXPECT_EQ(A.UploadHost, E.UploadHost);
  EXPECT_EQ(A.WebHost, E.WebHost);
  EXPECT_EQ(A.CaFile, E.CaFile);
  EXPECT_EQ(A.Proxy, E.Proxy);
  // The Has flags are compared apart from their values, so that an option that was given can be
  // told from one that was not, whatever its value.
  EXPECT_EQ(A.HasScopes, E.HasScopes);
  EXPECT_EQ(A.Scopes, E.Scopes);
  EXPECT_EQ(A.HasRedirect, E.HasRedirect);
  EXPECT_EQ(A.Redirect, E.Redirect);
  EXPECT_EQ(A.HasImage, E.HasImage);
  EXPECT_EQ(A.Image, E.Image);
  EXPECT_EQ(A.HasFile, E.HasFile);
  EXPECT_EQ(A.File, E.File);
  EXPECT_EQ(A.Json, E.Json);
  EXPECT_EQ(A.Version, E.Version);
  EXPECT_EQ(A.NoCommand, E.NoCommand);
  EXPECT_EQ(A.Account, E.Account);
  EXPECT_EQ(A.Online, E.Online);
  EXPECT_EQ(A.Paste, E.Paste);
  EXPECT_EQ(A.WaitSeconds, E.WaitSeconds);
  EXPECT_EQ(A.TimeoutSeconds, E.TimeoutSeconds);
}

// Command lines that must be accepted. Only the parser sees them; the test hands none of them to
// Run.
INSTANTIATE_TEST_SUITE_P(
    Right, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{"Status", {"status"}, "", Parsed([](TArguments& A) { A.Command = "status"; })},
        // A person trying the program: the overview, whatever options stand there.
        ParseCase{"NoCommand", {}, "", Parsed([](TArguments& A) {
                    A.Command = "help";
                    // Sets this apart from a help that was asked for: HelpAlone and HelpOfACommand
                    // also have the command help, but expect NoCommand to stay false.
                    A.NoCommand = true;
                  })},
        ParseCase{"OnlyOptions", {"--json"}, "", Parsed([](TArguments& A) {
                    A.Command = "help";
                    A.NoCommand = true;
                    A.Json = true;
                  })},
        ParseCase{"AccountsStatusOnlineLoginPaste",
                  {"--account", "work", "status", "--online"},
                  "",
                  Parsed([](TArguments& A) {
                    A.Command = "status";
                    // "work" is used up as the value of --account, so the first free word, and
                    // thus the command, is "status".
                    A.Account = "work";
                    A.Online = true;
                  })},
        ParseCase{"LoginPaste", {"login", "v2", "--paste"}, "", Parsed([](TArguments& A) {
                    A.Command = "login";
                    // Words holds what follows the command; the command itself is not repeated in
                    // it.
                    A.Words = {"v2"};
                    A.Paste = true;
                  })},
        ParseCase{"WhoamiJson", {"whoami", "--json"}, "", Parsed([](TArguments& A) {
                    A.Command = "whoami";
                    A.Json = true;
                  })},
        ParseCase{"LogoutAll", {"--wait=0", "logout", "all"}, "", Parsed([](TArguments& A) {
                    A.Command = "logout";
                    A.Words = {"all"};
                    // Zero is the lowest wait accepted, whereas --timeout=0 is refused because its
                    // range begins at 1.
                    A.WaitSeconds = 0;
                  })},
        ParseCase{"OptionsBeforeAndAfter",
                  {"--dir", "d", "post", "hello", "--image", "a.png"},
                  "",
                  Parsed([](TArguments& A) {
                    A.Command = "post";
                    A.Words = {"hello"};
                    A.Dir = "d";
                    A.HasImage = true;
                    A.Image = "a.png";
                  })},
        ParseCase{"BothSpellings",
                  {"--api-host=h:1", "--upload-host", "u", "status", "--web-host=w=x", "--ca-file",
                   "ca.pem", "--proxy", "http://p:3128"},
                  "",
                  Parsed([](TArguments& A) {
                    A.Command = "status";
                    A.ApiHost = "h:1";
                    A.UploadHost = "u";
                    // Only the first '=' separates the option from its value, so "--web-host=w=x"
                    // keeps the second one in the value.
                    A.WebHost = "w=x";
                    A.CaFile = "ca.pem";
                    A.Proxy = "http://p:3128";
                  })},
        ParseCase{"LoginV2Options",
                  {"login", "--scopes", "a b", "v2", "--redirect=http://127.0.0.1:1/cb"},
                  "",
                  Parsed([](TArguments& A) {
                    A.Command = "login";
                    // The options between "login" and "v2" do not stop the latter from being the
                    // command's word.
                    A.Words = {"v2"};
                    A.HasScopes = true;
                    A.HasRedirect = true;
                    // One argument with a space in it stays one value.
                    A.Scopes = "a b";
                    A.Redirect = "http://127.0.0.1:1/cb";
                  })},
        ParseCase{
            "DoubleDashEndsTheOptions", {"post", "--", "--image"}, "", Parsed([](TArguments& A) {
              A.Command = "post";
              // After "--" the text is an ordinary word: HasImage stays false and no value is
              // asked for. The "--" itself is dropped.
              A.Words = {"--image"};
            })},
        ParseCase{"LoneDashIsAWord", {"post", "-"}, "", Parsed([](TArguments& A) {
                    A.Command = "post";
                    A.Words = {"-"};
                  })},
        ParseCase{
            "ValueMayBeginWithADash", {"--dir", "-d", "status"}, "", Parsed([](TArguments& A) {
              A.Command = "status";
              // An option that needs a value takes the next argument as it stands, even one with a
              // dash. Where no value is awaited, "-x" is refused as an unknown option.
              A.Dir = "-d";
            })},
        ParseCase{
            "LastValueCounts", {"--dir", "a", "status", "--dir=b"}, "", Parsed([](TArguments& A) {
              A.Command = "status";
              // The later value replaces the earlier one even though the two are spelled
              // differently, "--dir a" and "--dir=b".
              A.Dir = "b";
            })},
        ParseCase{"HelpAlone", {"--help"}, "", Parsed([](TArguments& A) {
                    A.Command = "help";
                    A.Help = true;
                  })},
        ParseCase{"HelpOfACommand", {"help", "login"}, "", Parsed([](TArguments& A) {
                    A.Command = "help";
                    A.Words = {"login"};
                  })},
        ParseCase{"CommandHelpWhateverElse", {"status", "now", "-h"}, "", Parsed([](TArguments& A) {
                    A.Command = "status";
                    A.Words = {"now"};
                    // Help lifts the check of the words: "status now" alone is refused because
                    // status takes no arguments, but with -h it passes and the extra word is kept.
                    A.Help = true;
                  })},
        ParseCase{"SetName", {"set", "client-secret"}, "", Parsed([](TArguments& A) {
                    A.Command = "set";
                    A.Words = {"client-secret"};
                  })},
        ParseCase{
            "ScriptingOptions", {"--json", "--wait", "0", "status"}, "", Parsed([](TArguments& A) {
              A.Command = "status";
              A.Json = true;
              A.WaitSeconds = 0;
            })},
        ParseCase{"LongestWait", {"post", "--wait=86400", "hi"}, "", Parsed([](TArguments& A) {
                    A.Command = "post";
                    A.Words = {"hi"};
                    // The upper end of the range, still accepted; the Wrong table has its
                    // neighbour, 86401, refused.
                    A.WaitSeconds = 86400;
                  })},
        ParseCase{"Timeout", {"--timeout", "2", "post", "hi"}, "", Parsed([](TArguments& A) {
                    A.Command = "post";
                    A.Words = {"hi"};
                    A.TimeoutSeconds = 2;
                  })},
        ParseCase{"JsonOnACommandWithoutIt",
                  {"set", "client-id", "--json"},
                  "",
                  Parsed([](TArguments& A) {
                    A.Command = "set";
                    A.Words = {"client-id"};
                    // Unlike --online, which is refused outside status, --json is accepted with a
                    // command that has no use for it.
                    A.Json = true;
                  })},
        ParseCase{"PostFromAFile", {"post", "--file", "t.txt"}, "", Parsed([](TArguments& A) {
                    A.Command = "post";
                    // The file takes the place of the text, so Words stays empty. A text together
                    // with --file is refused, and so is a post with neither.
                    A.HasFile = true;
                    A.File = "t.txt";
                  })},
        ParseCase{"VersionAlone", {"--version"}, "", Parsed([](TArguments& A) {
                    A.Command = "help";
                    // The command falls back to help, yet NoCommand stays false, unlike the row
                    // with --json alone.
                    A.Version = true;
                  })},
        ParseCase{"VersionWithACommand", {"post", "--version"}, "", Parsed([](TArguments& A) {
                    A.Command = "post";
                    // As with help, the missing text is not complained about; "post" by itself is
                    // refused.
                    A.Version = true;
                  })}),
    [](const ::testing::TestParamInfo<ParseCase>& I) { return std::string(I.param.Name); });

// Command lines that must be refused, both by the parser and by Run. Limits are tried just outside
// the range, such as 86401 and -1 for --wait. An empty value counts as a missing one ("--dir="
// needs a value), while an empty text for post has a reason of its own. Suggestions follow the
// same pattern for commands, options and the words of a command: "V2" is one letter away from v2
// but two from v1, so v2 is offered.
INSTANTIATE_TEST_SUITE_P(
    Wrong, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{
            "CompletionOfAnotherShell", {"completion", "fish"}, "completion takes bash or zsh", {}},
        ParseCase{"PasteOnLoginV1", {"login", "v1", "--paste"}, "belong to 'login v2'", {}},
        ParseCase{"OnlineOnWhoami", {"whoami", "--online"}, "--online belongs to 'status'", {}},
        ParseCase{"AccountsWithAWord", {"accounts", "work"}, "accounts takes no arguments", {}},
        ParseCase{"UnknownCommand", {"tweet", "hi"}, "unknown command 'tweet'", {}},
        ParseCase{
            "MistypedCommand", {"stauts"}, "unknown command 'stauts': did you mean status?", {}},
        ParseCase{"CommandBegun", {"--dir", "d", "logi", "v1"}, "did you mean login?", {}},
        // "log" begins both login and logout: neither is guessed.
        ParseCase{"CommandBegunTwice", {"log", "v1"}, "unknown command 'log'", {}},
        ParseCase{"MistypedLogout", {"logotu", "v2"}, "did you mean logout?", {}},
        ParseCase{"WhoamiWithArgument", {"whoami", "v2"}, "whoami takes no arguments", {}},
        ParseCase{"LogoutWithoutGeneration", {"logout"}, "logout takes v1, v2 or all", {}},
        ParseCase{"LogoutMistyped",
                  {"logout", "al"},
                  "logout takes v1, v2 or all: did you mean all?",
                  {}},
        ParseCase{"ScopesOnLogout", {"logout", "v2", "--scopes", "a"}, "--scopes belongs to", {}},
        ParseCase{"UnknownOption",
                  {"status", "--verbose"},
                  "unknown option --verbose (tquillot2 help status lists the options)",
                  {}},
        ParseCase{"MistypedOption", {"post", "hi", "--imgae", "x"}, "did you mean --image?", {}},
        ParseCase{"OptionBegun", {"--ver"}, "unknown option --ver: did you mean --version?", {}},
        ParseCase{"TextLikeAnOption",
                  {"post", "-5 degrees"},
                  "unknown option -5 degrees (a text that begins with '-' goes after '--'",
                  {}},
        ParseCase{"TextLikeAnOptionBeforeTheCommand",
                  {"-x", "post"},
                  "goes after '--': tquillot2 post -- TEXT",
                  {}},
        ParseCase{"FlagWithAValue", {"--json=yes", "status"}, "--json takes no value", {}},
        ParseCase{"WaitNotANumber", {"--wait", "soon", "status"}, "--wait takes whole seconds", {}},
        ParseCase{"WaitNegative", {"--wait=-1", "status"}, "from 0 to 86400, not '-1'", {}},
        ParseCase{"WaitTooLong", {"--wait=86401", "status"}, "not '86401'", {}},
        ParseCase{"WaitFraction", {"--wait=1.5", "status"}, "not '1.5'", {}},
        ParseCase{"TimeoutZero", {"--timeout=0", "status"}, "from 1 to 86400, not '0'", {}},
        ParseCase{"FileOnStatus", {"status", "--file", "t"}, "--file belongs to 'post'", {}},
        ParseCase{"PostTextAndFile", {"post", "hi", "--file", "t"}, "post takes its text once", {}},
        ParseCase{"MistypedSetting", {"set", "client-secert"}, "did you mean client-secret?", {}},
        ParseCase{
            "MistypedGeneration", {"login", "V2"}, "login takes v1 or v2: did you mean v2?", {}},
        ParseCase{"HelpOfAMistypedCommand",
                  {"help", "pots"},
                  "help: unknown command 'pots': did you mean post?",
                  {}},
        ParseCase{"OptionWithoutValue", {"post", "hi", "--image"}, "--image needs a value", {}},
        ParseCase{"OptionWithEmptyValue", {"--dir=", "status"}, "--dir needs a value", {}},
        ParseCase{"StatusWithArgument", {"status", "now"}, "status takes no arguments", {}},
        ParseCase{"SetWithoutName", {"set"}, "set takes one name", {}},
        ParseCase{"SetUnknownName", {"set", "password"}, "set: unknown name 'password'", {}},
        ParseCase{"LoginWithoutGeneration", {"login"}, "login takes v1 or v2", {}},
        ParseCase{"LoginV3", {"login", "v3"}, "login takes v1 or v2", {}},
        ParseCase{"PostWithoutText", {"post"}, "post needs the text", {}},
        ParseCase{"PostWithAnEmptyFileName", {"post", "--file="}, "--file needs a value", {}},
        ParseCase{"PostEmptyText", {"post", ""}, "post: the text is empty", {}},
        ParseCase{"PostTwoTexts", {"post", "a", "b"}, "post takes one text", {}},
        ParseCase{"ImageOnStatus", {"status", "--image", "x.png"}, "--image belongs to 'post'", {}},
        ParseCase{"ScopesOnLoginV1",
                  {"login", "v1", "--scopes", "a"},
                  "--scopes, --redirect and --paste belong to 'login v2'",
                  {}},
        ParseCase{"ScopesOnPost", {"post", "hi", "--scopes", "a"}, "--scopes belongs to", {}},
        ParseCase{"RedirectOnSet",
                  {"set", "client-id", "--redirect", "x"},
                  "--redirect belongs to 'login v2'",
                  {}},
        ParseCase{"HelpOfTwoCommands", {"help", "set", "post"}, "help takes at most one", {}},
        ParseCase{"DeleteWithoutTweet", {"delete"}, "delete takes one tweet", {}},
        ParseCase{"DeleteTwoTweets", {"delete", "1", "2"}, "delete takes one tweet", {}},
        ParseCase{"DeleteProfile",
                  {"delete", "https://x.com/jack"},
                  "delete: 'https://x.com/jack' is no tweet id",
                  {}},
        ParseCase{"EditWithoutText", {"edit", "20"}, "edit takes the tweet", {}},
        ParseCase{"EditOfWords", {"edit", "twenty", "fixed"}, "edit: 'twenty' is no tweet id", {}},
        ParseCase{"PollMinutesWords",
                  {"post", "x", "--poll", "a", "--poll", "b", "--poll-minutes", "soon"},
                  "--poll-minutes takes whole minutes from 5 to 10080, not 'soon'",
                  {}},
        ParseCase{"PollMinutesWithoutPoll",
                  {"post", "x", "--poll-minutes", "60"},
                  "--poll-minutes belongs to a poll",
                  {}},
        ParseCase{
            "QuoteOnThread", {"thread", "a", "--quote", "1"}, "--quote belongs to 'post'", {}},
        ParseCase{"PollOnThread", {"thread", "a", "--poll", "b"}, "--poll belongs to 'post'", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& I) { return std::string(I.param.Name); });

// A tweet's address stands wherever its id is asked, and a thread's files belong to the text
// before them.
TEST(ParseArgumentsTest, TakesAddressesAsIdsAndFilesAfterTheirText) {
  // Shared by the three command lines below and overwritten by each, so the checks of one have to
  // stand before the next Parse.
  TArguments A;
  // Args is taken by value to keep the strings alive while V points to them. Both are gone once
  // the lambda returns, so A must not keep pointers into them.
  auto Parse = [&A](std::vector<std::string> Args) {
    const std::vector<const char*> V = Argv(Args);
    return ParseArguments(static_cast<int>(V.size()), V.data(), A);
  };
  // The id is the number after "status/": the query "?s=20" is cut off rather than read as an id,
  // and the longer "/i/web/status/" form works as well.
  ASSERT_EQ(Parse({"post", "x", "--reply-to", "https://x.com/jack/status/5?s=20", "--quote",
                   "https://twitter.com/i/web/status/6"}),
            "");
  EXPECT_EQ(A.ReplyTo, "5");
  EXPECT_EQ(A.QuoteId, "6");

  ASSERT_EQ(Parse({"thread", "one", "--media", "a.png", "--alt", "x", "two", "three", "--media",
                   "b.png", "--reply-to", "https://x.com/jack/status/7"}),
            "");
  // Options between the texts do not end the list, and their values do not slip into it.
  EXPECT_EQ(A.Words, (std::vector<std::string>{"one", "two", "three"}));
  // Stops the test when the count is wrong, since the lines below index into the list.
  ASSERT_EQ(A.Media.size(), 2u);
  EXPECT_EQ(A.Media[0].File, "a.png");
  // The --alt goes with the --media before it.
  EXPECT_EQ(A.Media[0].Alt, "x");
  // Post is the index in Words of the text the file follows. Only "one" has been read when a.png
  // comes, so it is 0.
  EXPECT_EQ(A.Media[0].Post, 0u);
  EXPECT_EQ(A.Media[1].File, "b.png");
  // Three texts have been read by then, so b.png belongs to index 2; "two" gets no file.
  EXPECT_EQ(A.Media[1].Post, 2u);
  EXPECT_EQ(A.ReplyTo, "7");

  ASSERT_EQ(
      Parse({"post", "tea or coffee?", "--poll", "Tea", "--poll", "Coffee", "--poll-minutes", "60",
             "--reply-settings", "following", "--community", "9", "--long", "--dry-run"}),
      "");
  // A repeated --poll adds an option, in the order given, whereas a repeated --dir replaces the
  // value.
  EXPECT_EQ(A.PollOptions, (std::vector<std::string>{"Tea", "Coffee"}));
  // Read as a number; 60 lies within the accepted 5 to 10080.
  EXPECT_EQ(A.PollMinutes, 60);
  EXPECT_EQ(A.ReplySettings, "following");
  // Compared as text, like the tweet ids above.
  EXPECT_EQ(A.CommunityId, "9");
  EXPECT_TRUE(A.Long);
  EXPECT_TRUE(A.DryRun);
}

}  // namespace
}  // namespace quillot2::cli

namespace quillot2::cli {
namespace {

// What a mistyped word is taken for: one that it begins, else the single nearest within a few
// edits; nothing for ties, words too short to tell, or words far from every candidate.
struct NearestCase {
  const char* Word;
  // Empty when no suggestion may be made.
  const char* Expected;
};

// Passes when each word gets the one candidate that stands out. "st" begins only "status", while
// "s" begins "set" too and gets nothing. "pet" is one replaced letter from "set" but two edits
// from "post". "tweet" is three edits from "set" and is too far. "status" is already right, so
// there is nothing to suggest.
TEST(NearestTest, TakesTheOnlyLikelyCandidate) {
  const std::vector<std::string> Words = {"status", "set", "login", "post", "help"};
  for (const NearestCase& C : std::vector<NearestCase>{{"stat", "status"},
                                                       {"statsu", "status"},
                                                       {"pots", "post"},
                                                       {"lgoin", "login"},
                                                       {"hlep", "help"},
                                                       {"sett", "set"},
                                                       {"s", ""},
                                                       {"st", "status"},
                                                       {"pet", "set"},
                                                       {"tweet", ""},
                                                       {"status", ""}})
    EXPECT_EQ(Nearest(C.Word, Words), C.Expected) << C.Word;
  // One letter separates "v3" from each of the two, so neither is preferred.
  EXPECT_EQ(Nearest("v3", {"v1", "v2"}), "") << "a tie";
}

}  // namespace
}  // namespace quillot2::cli
