/*
 * Checks the free-space-only setting through a whole program run: InitSettings loads the global,
 * FinalizeSettings writes it to the store file, and the registry class or a second load shows the
 * result. Each test has its own home and configuration folder, so the user's real settings stay
 * out of it.
 */
#include <gtest/gtest.h>

#include "platform/ConfigFolder.h"
#include "platform/Registry.h"
#include "settings/settings.h"
#include "support/ScratchFolder.h"

using platform::TRegDataType;
using platform::TRegistry;
using testing_support::ScopedEnv;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {

const std::string kRecovery = "\\Software\\Vandorel\\File Salvix Pro\\Recovery";

class FreeSpaceSettingTest : public testing::Test {
 protected:
  std::string store() const { return platform::ConfigFolder() + "user.reg"; }

  // Declared first because the two environment overrides below build their paths from it.
  ScratchFolder scratch_;
  ScopedEnv home_{"HOME", scratch_ / "home"};
  ScopedEnv config_{"XDG_CONFIG_HOME", scratch_ / "config"};
};

}  // namespace

TEST_F(FreeSpaceSettingTest, IsOffByDefaultAndWrittenAsADwordAtExit) {
  // Set against the default, so a false afterwards must come from the load.
  RecoveryFreeSpaceOnly = true;
  InitSettings();
  EXPECT_FALSE(RecoveryFreeSpaceOnly);
  FinalizeSettings();
  TRegistry registry(store());
  ASSERT_TRUE(registry.OpenKey(kRecovery, false));
  EXPECT_EQ(registry.GetDataType("RecoveryFreeSpaceOnly"), TRegDataType::rdInteger);
  EXPECT_EQ(registry.ReadInteger("RecoveryFreeSpaceOnly"), 0);
}

TEST_F(FreeSpaceSettingTest, OnSurvivesAnExitAndTheNextStart) {
  InitSettings();
  RecoveryFreeSpaceOnly = true;
  FinalizeSettings();
  RecoveryFreeSpaceOnly = false;
  InitSettings();
  EXPECT_TRUE(RecoveryFreeSpaceOnly);
}

TEST_F(FreeSpaceSettingTest, StoredValuesLoadLikeTheOtherBooleans) {
  struct Case {
    const char* stored;
    bool loaded;
  };
  // Any non-zero dword is true, but the string "1" has the wrong type and gives the default,
  // false.
  for (const Case& c : {Case{"dword:00000001", true}, Case{"dword:00000009", true},
                        Case{"dword:00000000", false}, Case{"\"1\"", false}}) {
    WriteTextFile(store(), std::string("[Software\\Vandorel\\File Salvix Pro\\Recovery]\n\"RecoveryFreeSpaceOnly\"=") +
                               c.stored + "\n");
    RecoveryFreeSpaceOnly = !c.loaded;
    InitSettings();
    EXPECT_EQ(RecoveryFreeSpaceOnly, c.loaded) << c.stored;
  }
}
