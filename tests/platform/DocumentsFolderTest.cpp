/*
 * Sets HOME and XDG_CONFIG_HOME to paths in a scratch folder, writes a user-dirs.dirs list there
 * and compares the folder that platform::DocumentsFolder answers with the expected path as plain
 * text. A usable documents entry decides the answer; a missing list, an unusable entry or a
 * hostile file in its place leads to Documents under HOME. Both variables have to be set before
 * the call, since they steer where the list is looked for and what $HOME in it stands for.
 */
#include <gtest/gtest.h>

#include "platform/DocumentsFolder.h"
#include "support/HostileFiles.h"
#include "support/ScratchFolder.h"

using testing_support::ScopedEnv;
using testing_support::ScratchFolder;

struct DocumentsCase {
  const char* name;
  const char* userDirs;  // nullptr: no user-dirs.dirs at all
  const char* expected;  // "~" stands for HOME
};

class DocumentsFolderTest : public testing::TestWithParam<DocumentsCase> {};

// The home folder is not created here, so the answer may not depend on the documents folder
// existing.
TEST_P(DocumentsFolderTest, FollowsTheUsersDirectoryList) {
  ScratchFolder scratch;
  const std::string home = scratch / "home";
  ScopedEnv homeEnv("HOME", home);
  ScopedEnv configEnv("XDG_CONFIG_HOME", scratch / "config");
  if (GetParam().userDirs) {
    testing_support::WriteTextFile(scratch.path() / "config" / "user-dirs.dirs",
                                   GetParam().userDirs);
  }
  std::string expected = GetParam().expected;
  // A leading "~" is swapped for the scratch home, so "~/Dokumente" becomes home + "/Dokumente";
  // "/data/papers" has none and is compared as it stands.
  if (expected.rfind("~", 0) == 0) expected = home + expected.substr(1);
  EXPECT_EQ(platform::DocumentsFolder(), expected);
}

// The name of a row becomes the end of its test's name, so it has to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Lists, DocumentsFolderTest,
    testing::Values(
        DocumentsCase{"NoList", nullptr, "~/Documents"},
        DocumentsCase{"HomeRelative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
                      "~/Dokumente"},
        DocumentsCase{"Absolute", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"/data/papers/\"\n",
                      "/data/papers"},
        DocumentsCase{"EscapedQuote", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "~/My \"Docs\""},
        DocumentsCase{"LastEntryWins", "XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n",
                      "~/b"},
        DocumentsCase{"RelativeIgnored", "XDG_DOCUMENTS_DIR=\"Documents2\"\n", "~/Documents"},
        DocumentsCase{"UnclosedIgnored", "XDG_DOCUMENTS_DIR=\"$HOME/x\n", "~/Documents"},
        DocumentsCase{"HomeLookalikeIgnored", "XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", "~/Documents"},
        DocumentsCase{"OtherEntriesOnly", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "~/Documents"}),
    [](const testing::TestParamInfo<DocumentsCase>& info) { return std::string(info.param.name); });

TEST(DocumentsFolder, WithoutXdgConfigHomeReadsTheListUnderHome) {
  ScratchFolder scratch;
  ScopedEnv homeEnv("HOME", scratch.path().string());
  // With no folder named here the lookup has to fall back to .config under HOME, which is where
  // the list is written next.
  ScopedEnv configEnv("XDG_CONFIG_HOME", "");
  testing_support::WriteTextFile(scratch.path() / ".config" / "user-dirs.dirs",
                                 "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
  EXPECT_EQ(platform::DocumentsFolder(), scratch / "Papiers");
}

// The list is read at every settings load: one that is no small regular file
// must not block the start of either program.
class DocumentsFolderHostileList : public testing::TestWithParam<testing_support::HostileKind> {};

TEST_P(DocumentsFolderHostileList, GivesTheDefaultAtOnce) {
  ScratchFolder scratch;
  ScopedEnv homeEnv("HOME", scratch / "home");
  ScopedEnv configEnv("XDG_CONFIG_HOME", scratch / "config");
  const std::string list = scratch / "config/user-dirs.dirs";
  ASSERT_TRUE(testing_support::MakeHostileFile(list, GetParam()));
  std::string folder;
  // The lambda writes into folder by reference, and the assertion leaves the test before folder is
  // read if the call has not come back within five seconds.
  ASSERT_TRUE(testing_support::ReturnsWithin([&] { folder = platform::DocumentsFolder(); }, std::chrono::seconds(5),
                                             list));
  EXPECT_EQ(folder, scratch / "home/Documents");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentsFolderHostileList, testing::ValuesIn(testing_support::AllHostileKinds()),
                         testing_support::HostileTestName);
