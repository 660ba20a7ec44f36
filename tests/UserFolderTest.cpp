// The folder a front end works in when the user names none: the option, else TQUILLOT2_DIR, else
// the per-user folder under XDG_CONFIG_HOME (a relative one ignored) or ~/.config; and the making
// of a missing folder the program chose, never of one the user named.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFiles.h"
#include "UserFolder.h"

namespace quillot2::session {
namespace {

namespace fs = std::filesystem;

// Sets (or with nullopt unsets) an environment variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* Name, std::optional<std::string> Value) : FName(Name) {
    if (const char* Old = std::getenv(Name))
      FOld = Old;
    if (Value)
      ::setenv(Name, Value->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  ~ScopedVariable() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

struct ChoiceCase {
  const char* Name;
  const char* Given;
  std::optional<std::string> Variable, XdgConfigHome, Home;
  const char* Path;
  TFolderSource Source;
};

void PrintTo(const ChoiceCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class ChooseUserFolderTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseUserFolderTest, FollowsTheOptionTheVariableAndTheConfigurationFolder) {
  const ChoiceCase& C = GetParam();
  ScopedVariable Variable(kUserFolderVariable, C.Variable);
  ScopedVariable Xdg("XDG_CONFIG_HOME", C.XdgConfigHome);
  ScopedVariable Home("HOME", C.Home);
  const TUserFolder F = ChooseUserFolder(C.Given);
  EXPECT_EQ(F.Path, C.Path);
  EXPECT_EQ(F.Source, C.Source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseUserFolderTest,
    ::testing::Values(
        ChoiceCase{"OptionFirst", "given", "/var", "/xdg", "/home/u", "given", fsGiven},
        ChoiceCase{"DotStaysDot", ".", "/var", "/xdg", "/home/u", ".", fsGiven},
        ChoiceCase{"VariableNext", "", "/var", "/xdg", "/home/u", "/var", fsEnvironment},
        ChoiceCase{"RelativeVariable", "", "here", "/xdg", "/home/u", "here", fsEnvironment},
        ChoiceCase{"EmptyVariableIsUnset", "", "", "/xdg", "/home/u", "/xdg/tquillot2", fsDefault},
        ChoiceCase{"XdgConfigHome", "", std::nullopt, "/xdg", "/home/u", "/xdg/tquillot2",
                   fsDefault},
        ChoiceCase{"RelativeXdgConfigHomeIsIgnored", "", std::nullopt, "xdg", "/home/u",
                   "/home/u/.config/tquillot2", fsDefault},
        ChoiceCase{"HomeConfig", "", std::nullopt, std::nullopt, "/home/u",
                   "/home/u/.config/tquillot2", fsDefault}),
    [](const ::testing::TestParamInfo<ChoiceCase>& I) { return std::string(I.param.Name); });

class MakeChosenFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { Root = test::MakeTempDir("quillot2-folder-"); }
  void TearDown() override { fs::remove_all(Root); }
  std::string Root;
};

TEST_F(MakeChosenFolderTest, MakesAMissingFolderTheProgramChoseAndNoOther) {
  const fs::perms Private = fs::perms::owner_all;
  for (TFolderSource Source : {fsEnvironment, fsDefault}) {
    const std::string Path = Root + "/" + std::to_string(Source) + "/parent/tquillot2";
    MakeChosenFolder({Path, Source});
    ASSERT_TRUE(fs::is_directory(Path)) << Path;
    EXPECT_EQ(fs::status(Path).permissions() & fs::perms::all, Private);
    EXPECT_EQ(
        fs::status(Root + "/" + std::to_string(Source) + "/parent").permissions() & fs::perms::all,
        Private);
  }
  // A folder the user named is never made: a mistyped name is told instead.
  MakeChosenFolder({Root + "/named", fsGiven});
  EXPECT_FALSE(fs::exists(Root + "/named"));
  // One that exists keeps its mode: it may be a folder the user shares on purpose.
  fs::create_directory(Root + "/shared");
  fs::permissions(Root + "/shared",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  MakeChosenFolder({Root + "/shared", fsEnvironment});
  EXPECT_EQ(fs::status(Root + "/shared").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Something else in the folder's place, or in a parent's, is told when it is entered.
  test::WriteAll(Root + "/file", "x");
  EXPECT_NO_THROW(MakeChosenFolder({Root + "/file", fsDefault}));
  EXPECT_NO_THROW(MakeChosenFolder({Root + "/file/below", fsDefault}));
  EXPECT_TRUE(fs::is_regular_file(Root + "/file"));
}

}  // namespace
}  // namespace quillot2::session
