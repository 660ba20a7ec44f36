// The manual page and the shell completions the build made say what the program does: the manual
// page holds the help texts word for word, every option is in the help and both completions, and
// README's table of exit statuses is the program's.
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Arguments.h"
#include "Commands.h"
#include "Docs.h"
#include "Help.h"
#include "TempFiles.h"

namespace quillot2::cli {
namespace {

std::string Built(const char* Name) {
  return test::ReadAll(std::string(QUILLOT2_CLI_DOCS_DIR) + "/" + Name);
}

// The text of the manual page's no-fill blocks, its escapes undone.
std::string ManPageText(const std::string& Roff) {
  std::istringstream In(Roff);
  std::string Line, Out;
  bool Verbatim = false;
  while (std::getline(In, Line)) {
    if (Line == ".nf" || Line == ".fi") {
      Verbatim = Line == ".nf";
      continue;
    }
    if (!Verbatim)
      continue;
    EXPECT_NE(Line.rfind(".", 0), 0u) << "a request inside a block: " << Line;
    Line = std::regex_replace(Line, std::regex(R"(\\&)"), "");
    Line = std::regex_replace(Line, std::regex(R"(\\-)"), "-");
    Line = std::regex_replace(Line, std::regex(R"(\\e)"), "\\");
    Out += Line + "\n";
  }
  return Out;
}

TEST(DocsTest, TheManualPageIsTheHelpWordForWord) {
  const std::string Page = Built("tquillot2.1");
  ASSERT_FALSE(Page.empty()) << "not built";
  EXPECT_EQ(Page, ManPage()) << "the build's page is older than the help";
  std::string Help = GeneralHelp();
  for (const TCommandRule& C : CommandRules())
    Help += CommandHelp(C.Name);
  EXPECT_EQ(ManPageText(Page), Help + ExamplesText() + FilesText());
  EXPECT_NE(Page.find("\n.SH EXAMPLES\n"), std::string::npos);
  EXPECT_NE(Page.find("\n.SH FILES\n"), std::string::npos);
  EXPECT_NE(Page.find(".TH TQUILLOT2 1 \"\" \"tquillot2 " + std::string(QUILLOT2_PROJECT_VERSION)),
            std::string::npos);
}

TEST(DocsTest, TheCompletionsAreTheProgramsOwn) {
  EXPECT_EQ(Built("tquillot2.bash"), BashCompletion());
  EXPECT_EQ(Built("_tquillot2"), ZshCompletion());
}

TEST(DocsTest, EveryOptionAndCommandIsInTheHelpAndTheCompletions) {
  const std::string Bash = BashCompletion();
  const std::string Zsh = ZshCompletion();
  for (const TOptionRule& O : OptionRules()) {
    const std::string Where = O.Commands;
    const std::string Help =
        Where.empty() ? GeneralHelp() : CommandHelp(Where.substr(0, Where.find(' ')));
    EXPECT_NE(Help.find(std::string("  ") + O.Name), std::string::npos) << O.Name;
    EXPECT_NE(Bash.find(O.Name), std::string::npos) << O.Name;
    EXPECT_NE(Zsh.find(std::string("'") + O.Name), std::string::npos) << O.Name;
  }
  for (const TCommandRule& C : CommandRules()) {
    EXPECT_NE(GeneralHelp().find(std::string("\n  ") + C.Name), std::string::npos) << C.Name;
    EXPECT_NE(Zsh.find(std::string("'") + C.Name + ":"), std::string::npos) << C.Name;
  }
}

TEST(DocsTest, ReadmeKeepsTheExitStatusTableOfTheProgram) {
  const std::string Readme = test::ReadAll(QUILLOT2_SOURCE_DIR "/README.md");
  ASSERT_FALSE(Readme.empty());
  for (const TExitStatus& S : ExitStatuses()) {
    const std::string Row = std::string("| ") + S.Codes + " | " + S.Meaning + " |";
    EXPECT_NE(Readme.find(Row), std::string::npos) << Row;
    EXPECT_NE(GeneralHelp().find(S.Meaning), std::string::npos) << S.Meaning;
  }
}

}  // namespace
}  // namespace quillot2::cli
