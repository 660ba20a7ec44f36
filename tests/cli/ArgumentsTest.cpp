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

struct ParseCase {
  const char* Name;
  std::vector<std::string> Args;  // after the program's name
  const char* Wrong;              // part of the reason; "" when the command line is right
  TArguments Expected;            // when it is right
};

void PrintTo(const ParseCase& C, std::ostream* Os) {
  *Os << C.Name;
}

// A TArguments as Fill leaves a default one.
TArguments Parsed(void (*Fill)(TArguments&)) {
  TArguments A;
  Fill(A);
  return A;
}

std::vector<const char*> Argv(const std::vector<std::string>& Args) {
  std::vector<const char*> Argv = {"tquillot2"};
  for (const std::string& A : Args)
    Argv.push_back(A.c_str());
  return Argv;
}

class ParseArgumentsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArgumentsTest, ReadsTheCommandLineOrSaysWhatIsWrong) {
  const ParseCase& C = GetParam();
  const std::vector<const char*> V = Argv(C.Args);
  TArguments A;
  A.Dir = "left over from before";
  const std::string Wrong = ParseArguments(static_cast<int>(V.size()), V.data(), A);
  if (*C.Wrong) {
    EXPECT_NE(Wrong.find(C.Wrong), std::string::npos) << Wrong;
    // The program ends there, before anything is read or written.
    EXPECT_EQ(cli::Run(static_cast<int>(V.size()), V.data()), kExitUsage);
    return;
  }
  ASSERT_EQ(Wrong, "");
  const TArguments& E = C.Expected;
  EXPECT_EQ(A.Command, E.Command);
  EXPECT_EQ(A.Words, E.Words);
  EXPECT_EQ(A.Help, E.Help);
  EXPECT_EQ(A.Dir, E.Dir);
  EXPECT_EQ(A.ApiHost, E.ApiHost);
  EXPECT_EQ(A.UploadHost, E.UploadHost);
  EXPECT_EQ(A.WebHost, E.WebHost);
  EXPECT_EQ(A.CaFile, E.CaFile);
  EXPECT_EQ(A.HasScopes, E.HasScopes);
  EXPECT_EQ(A.Scopes, E.Scopes);
  EXPECT_EQ(A.HasRedirect, E.HasRedirect);
  EXPECT_EQ(A.Redirect, E.Redirect);
  EXPECT_EQ(A.HasImage, E.HasImage);
  EXPECT_EQ(A.Image, E.Image);
}

INSTANTIATE_TEST_SUITE_P(
    Right, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{"Status", {"status"}, "", Parsed([](TArguments& A) { A.Command = "status"; })},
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
                   "ca.pem"},
                  "",
                  Parsed([](TArguments& A) {
                    A.Command = "status";
                    A.ApiHost = "h:1";
                    A.UploadHost = "u";
                    A.WebHost = "w=x";
                    A.CaFile = "ca.pem";
                  })},
        ParseCase{"LoginV2Options",
                  {"login", "--scopes", "a b", "v2", "--redirect=http://127.0.0.1:1/cb"},
                  "",
                  Parsed([](TArguments& A) {
                    A.Command = "login";
                    A.Words = {"v2"};
                    A.HasScopes = true;
                    A.HasRedirect = true;
                    A.Scopes = "a b";
                    A.Redirect = "http://127.0.0.1:1/cb";
                  })},
        ParseCase{
            "DoubleDashEndsTheOptions", {"post", "--", "--image"}, "", Parsed([](TArguments& A) {
              A.Command = "post";
              A.Words = {"--image"};
            })},
        ParseCase{"LoneDashIsAWord", {"post", "-"}, "", Parsed([](TArguments& A) {
                    A.Command = "post";
                    A.Words = {"-"};
                  })},
        ParseCase{
            "ValueMayBeginWithADash", {"--dir", "-d", "status"}, "", Parsed([](TArguments& A) {
              A.Command = "status";
              A.Dir = "-d";
            })},
        ParseCase{
            "LastValueCounts", {"--dir", "a", "status", "--dir=b"}, "", Parsed([](TArguments& A) {
              A.Command = "status";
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
                    A.Help = true;
                  })},
        ParseCase{"SetName", {"set", "client-secret"}, "", Parsed([](TArguments& A) {
                    A.Command = "set";
                    A.Words = {"client-secret"};
                  })}),
    [](const ::testing::TestParamInfo<ParseCase>& I) { return std::string(I.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Wrong, ParseArgumentsTest,
    ::testing::Values(
        ParseCase{"NoCommand", {}, "no command given", {}},
        ParseCase{"UnknownCommand", {"tweet", "hi"}, "unknown command 'tweet'", {}},
        ParseCase{"UnknownOption", {"status", "--verbose"}, "unknown option --verbose", {}},
        ParseCase{"OptionWithoutValue", {"post", "hi", "--image"}, "--image needs a value", {}},
        ParseCase{"OptionWithEmptyValue", {"--dir=", "status"}, "--dir needs a value", {}},
        ParseCase{"StatusWithArgument", {"status", "now"}, "status takes no arguments", {}},
        ParseCase{"SetWithoutName", {"set"}, "set takes one name", {}},
        ParseCase{"SetUnknownName", {"set", "password"}, "set: unknown name 'password'", {}},
        ParseCase{"LoginWithoutGeneration", {"login"}, "login takes v1 or v2", {}},
        ParseCase{"LoginV3", {"login", "v3"}, "login takes v1 or v2", {}},
        ParseCase{"PostWithoutText", {"post"}, "post needs the text", {}},
        ParseCase{"PostEmptyText", {"post", ""}, "post: the text is empty", {}},
        ParseCase{"PostTwoTexts", {"post", "a", "b"}, "post takes one text", {}},
        ParseCase{"ImageOnStatus", {"status", "--image", "x.png"}, "--image belongs to 'post'", {}},
        ParseCase{"ScopesOnLoginV1",
                  {"login", "v1", "--scopes", "a"},
                  "--scopes and --redirect belong to 'login v2'",
                  {}},
        ParseCase{"ScopesOnPost", {"post", "hi", "--scopes", "a"}, "--scopes belongs to", {}},
        ParseCase{"RedirectOnSet",
                  {"set", "client-id", "--redirect", "x"},
                  "--redirect belongs to 'login v2'",
                  {}},
        ParseCase{"HelpOfTwoCommands", {"help", "set", "post"}, "help takes at most one", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& I) { return std::string(I.param.Name); });

}  // namespace
}  // namespace quillot2::cli
