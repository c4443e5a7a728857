#include <gtest/gtest.h>

#include "platform/DocumentsFolder.h"
#include "support/ScratchFolder.h"

using testing_support::ScopedEnv;
using testing_support::ScratchFolder;

struct DocumentsCase {
  const char* name;
  const char* userDirs;  // nullptr: no user-dirs.dirs at all
  const char* expected;  // "~" stands for HOME
};

class DocumentsFolderTest : public testing::TestWithParam<DocumentsCase> {};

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
  if (expected.rfind("~", 0) == 0) expected = home + expected.substr(1);
  EXPECT_EQ(platform::DocumentsFolder(), expected);
}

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
  ScopedEnv configEnv("XDG_CONFIG_HOME", "");
  testing_support::WriteTextFile(scratch.path() / ".config" / "user-dirs.dirs",
                                 "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
  EXPECT_EQ(platform::DocumentsFolder(), scratch / "Papiers");
}
