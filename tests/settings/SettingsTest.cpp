/*
 * Tests loading and saving the program's settings against a real store file in a scratch
 * configuration folder. InitSettings fills the global variables from the store or the defaults,
 * and FinalizeSettings writes them back at exit. The tests prepare the store as text, run those
 * calls, then look at the globals, the typed values in the store or the file itself. Later tests
 * cover stores that cannot be read or written, and the Settings value that can be read and written
 * apart from the globals.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "platform/ConfigFolder.h"
#include "platform/Registry.h"
#include "settings/settings.h"
#include "support/HostileFiles.h"
#include "support/ScratchFolder.h"

using platform::TRegDataType;
using platform::TRegistry;
using testing_support::ReadTextFile;
using testing_support::ScopedEnv;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {

const std::string kGlobal = "\\Software\\Vandorel\\File Salvix Pro\\Global";
const std::string kRecovery = "\\Software\\Vandorel\\File Salvix Pro\\Recovery";

// Gives each test empty home and configuration paths and globals holding stale values. The globals
// outlive a test, so without this reset one test could pass on what another had loaded.
class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Values no load would produce, so a test sees what the load did.
    GlobalLastTip = -77;
    // The flags are set opposite to their defaults: this one defaults to true, the four below to
    // false.
    GlobalFirstStart = false;
    GlobalLanguage = "stale";
    RecoveryTargetFolder = "stale";
    RecoveryFilenamePrefix = "stale";
    RecoveryRetryCount = -77;
    RecoverySectorsToRead = -77;
    RecoveryAdvancedMode = true;
    RecoveryTrimFiles = true;
    RecoveryWriteReport = true;
    RecoveryOriginalNames = true;
  }

  std::string home() const { return scratch_ / "home"; }
  std::string store() const { return platform::ConfigFolder() + "user.reg"; }
  // Holds while no user-dirs.dirs file names another documents folder.
  std::string DefaultFolder() const { return home() + "/Documents/Recovered Archive Files"; }

  void WriteStore(const std::string& text) { WriteTextFile(store(), text); }

  // One stored value read both as a number and as text; the reading that does not fit its type
  // stays empty.
  struct Stored {
    TRegDataType type;
    std::optional<std::int32_t> number;
    std::optional<std::string> text;
  };
  // Opens the store afresh on each call, so the answer comes from the file and not from the
  // globals. A missing key gives rdUnknown and two empty values; the false passed to OpenKey keeps
  // the lookup from creating it.
  Stored StoredValue(const std::string& key, const std::string& name) {
    TRegistry registry(store());
    if (!registry.OpenKey(key, false)) return {TRegDataType::rdUnknown, {}, {}};
    return {registry.GetDataType(name), registry.ReadInteger(name), registry.ReadString(name)};
  }

  // Must stay ahead of the two overrides, whose initial values use it; members are built in the
  // order of declaration.
  ScratchFolder scratch_;
  ScopedEnv home_{"HOME", scratch_ / "home"};
  ScopedEnv config_{"XDG_CONFIG_HOME", scratch_ / "config"};
};

}  // namespace

TEST_F(SettingsTest, KeyPathIsTheProductsKey) {
  EXPECT_STREQ(SettingsKeyPath, "\\Software\\Vandorel\\File Salvix Pro");
}

// The stale values from SetUp must all be replaced, although there is neither a store nor a
// configuration folder. Loading must not create either of them, nor the default target folder.
TEST_F(SettingsTest, FirstStartUsesEveryDefaultAndWritesNothing) {
  InitSettings();
  EXPECT_EQ(GlobalLastTip, 0);
  EXPECT_TRUE(GlobalFirstStart);
  EXPECT_EQ(GlobalLanguage, "");
  EXPECT_EQ(RecoveryTargetFolder, DefaultFolder());
  EXPECT_EQ(RecoveryFilenamePrefix, "file");
  EXPECT_EQ(RecoveryRetryCount, 1);
  EXPECT_EQ(RecoverySectorsToRead, 5000);
  EXPECT_FALSE(RecoveryAdvancedMode);
  EXPECT_FALSE(RecoveryTrimFiles);
  EXPECT_FALSE(RecoveryWriteReport);
  EXPECT_FALSE(RecoveryOriginalNames);

  EXPECT_FALSE(std::filesystem::exists(store()));  // nothing written before exit
  EXPECT_FALSE(std::filesystem::exists(platform::ConfigFolder()));
  EXPECT_FALSE(std::filesystem::exists(RecoveryTargetFolder));
}

// Booleans are stored as integers 0 and 1, and the empty language is still written, as an empty
// string. The target folder is written in full, so the default found at the first start becomes a
// stored value.
TEST_F(SettingsTest, FirstExitWritesEveryValueWithItsType) {
  InitSettings();
  FinalizeSettings();
  struct Row {
    // A reference is enough, since it is bound to the key constants above, which outlive the
    // table.
    const std::string& key;
    const char* name;
    TRegDataType type;
    std::optional<std::int32_t> number;
    std::optional<std::string> text;
  };
  const std::vector<Row> rows = {
      {kGlobal, "GlobalLastTip", TRegDataType::rdInteger, 0, {}},
      {kGlobal, "GlobalFirstStart", TRegDataType::rdInteger, 1, {}},
      {kGlobal, "GlobalLanguage", TRegDataType::rdString, {}, ""},
      {kRecovery, "RecoveryTargetFolder", TRegDataType::rdString, {}, DefaultFolder()},
      {kRecovery, "RecoveryFilenamePrefix", TRegDataType::rdString, {}, "file"},
      {kRecovery, "RecoveryRetryCount", TRegDataType::rdInteger, 1, {}},
      {kRecovery, "RecoverySectorsToRead", TRegDataType::rdInteger, 5000, {}},
      {kRecovery, "RecoveryAdvancedMode", TRegDataType::rdInteger, 0, {}},
      {kRecovery, "RecoveryTrimFiles", TRegDataType::rdInteger, 0, {}},
      {kRecovery, "RecoveryWriteReport", TRegDataType::rdInteger, 0, {}},
      {kRecovery, "RecoveryOriginalNames", TRegDataType::rdInteger, 0, {}},
  };
  for (const Row& row : rows) {
    const Stored stored = StoredValue(row.key, row.name);
    EXPECT_EQ(stored.type, row.type) << row.name;
    // For a string row this expects no number at all, so a text that also read as an integer would
    // fail here.
    EXPECT_EQ(stored.number, row.number) << row.name;
    EXPECT_EQ(stored.text, row.text) << row.name;
  }
}

TEST_F(SettingsTest, ChangedValuesReachTheStoreAtExitAndComeBack) {
  InitSettings();
  GlobalLastTip = 3;
  GlobalFirstStart = false;
  GlobalLanguage = "de";
  RecoveryTargetFolder = "/media/backup/Recovered/";
  RecoveryFilenamePrefix = "rec";
  RecoveryRetryCount = 4;
  RecoverySectorsToRead = 128;
  RecoveryAdvancedMode = true;
  RecoveryTrimFiles = true;
  RecoveryWriteReport = true;
  RecoveryOriginalNames = true;
  FinalizeSettings();
  // Puts the stale values back, so that what is checked below has to come from the store.
  SetUp();
  // SetUp leaves these three flags true, which is also what was saved, so they are cleared to make
  // the load visible.
  RecoveryTrimFiles = false;
  RecoveryWriteReport = false;
  RecoveryOriginalNames = false;
  InitSettings();
  EXPECT_EQ(GlobalLastTip, 3);
  EXPECT_FALSE(GlobalFirstStart);
  EXPECT_EQ(GlobalLanguage, "de");
  // The trailing slash survives the round trip; the path is not tidied.
  EXPECT_EQ(RecoveryTargetFolder, "/media/backup/Recovered/");
  EXPECT_EQ(RecoveryFilenamePrefix, "rec");
  EXPECT_EQ(RecoveryRetryCount, 4);
  EXPECT_EQ(RecoverySectorsToRead, 128);
  EXPECT_TRUE(RecoveryAdvancedMode);
  EXPECT_TRUE(RecoveryTrimFiles);
  EXPECT_TRUE(RecoveryWriteReport);
  EXPECT_TRUE(RecoveryOriginalNames);
}

// The text "5" is not converted to a number: the load gives the default 1, and the next save
// replaces the string with a dword.
TEST_F(SettingsTest, AValueOfTheWrongTypeLoadsItsDefaultAndIsWrittenBackTyped) {
  WriteStore("[Software\\Vandorel\\File Salvix Pro\\Recovery]\n\"RecoveryRetryCount\"=\"5\"\n");
  InitSettings();
  EXPECT_EQ(RecoveryRetryCount, 1);
  FinalizeSettings();
  const Stored stored = StoredValue(kRecovery, "RecoveryRetryCount");
  EXPECT_EQ(stored.type, TRegDataType::rdInteger);
  EXPECT_EQ(stored.number, 1);
}

TEST_F(SettingsTest, AStringStoredAsANumberLoadsItsDefault) {
  WriteStore("[Software\\Vandorel\\File Salvix Pro\\Recovery]\n\"RecoveryFilenamePrefix\"=dword:00000007\n");
  InitSettings();
  EXPECT_EQ(RecoveryFilenamePrefix, "file");
}

// A value that is present but empty counts as stored; the default is for a value that is missing
// or of the wrong type.
TEST_F(SettingsTest, AnEmptyStoredTargetFolderLoadsEmptyNotTheDefault) {
  WriteStore("[Software\\Vandorel\\File Salvix Pro\\Recovery]\n\"RecoveryTargetFolder\"=\"\"\n");
  InitSettings();
  EXPECT_EQ(RecoveryTargetFolder, "");
}

// The str(2) type is accepted as a string, but the %USERPROFILE% part is kept literally.
TEST_F(SettingsTest, AnExpandableStringIsReadAsStored) {
  WriteStore(
      "[Software\\Vandorel\\File Salvix Pro\\Recovery]\n"
      "\"RecoveryTargetFolder\"=str(2):\"%USERPROFILE%/Recovered\"\n");
  InitSettings();
  EXPECT_EQ(RecoveryTargetFolder, "%USERPROFILE%/Recovered");
}

TEST_F(SettingsTest, TheDefaultFolderFollowsTheDocumentsFolderAtEveryLoad) {
  InitSettings();
  EXPECT_EQ(RecoveryTargetFolder, DefaultFolder());
  // Nothing has been saved yet, so the second load computes the default again and picks up the new
  // documents folder, with $HOME replaced.
  WriteTextFile(scratch_.path() / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  InitSettings();
  EXPECT_EQ(RecoveryTargetFolder, home() + "/Docs/Recovered Archive Files");
}

// One boolean setting with the raw text stored for it, the value it must load as and the number
// the next save must write.
struct BoolCase {
  const char* key;
  const char* name;
  // Goes into the file right after the "=", so it carries its own type: dword: for a number,
  // quotes for a string.
  const char* stored;
  // The global that the load fills, read through the pointer after InitSettings.
  bool* variable;
  bool loaded;
  std::int32_t written;
};

class SettingsBoolTest : public SettingsTest, public testing::WithParamInterface<BoolCase> {};

// The loaded bool no longer knows the original number, so a stored 7 comes back as 1.
TEST_P(SettingsBoolTest, AnyNonZeroIsTrueAndIsWrittenBackAsOne) {
  const BoolCase& c = GetParam();
  WriteStore(std::string("[Software\\Vandorel\\File Salvix Pro\\") + c.key + "]\n\"" + c.name +
             "\"=" + c.stored + "\n");
  InitSettings();
  EXPECT_EQ(*c.variable, c.loaded);
  FinalizeSettings();
  EXPECT_EQ(StoredValue(std::string(SettingsKeyPath) + "\\" + c.key, c.name).number, c.written);
}

// A quoted string has the wrong type and gives the default whatever it says. That is why "1" loads
// as false for the Recovery flags, while "no" loads as true for GlobalFirstStart.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsBoolTest,
    testing::Values(
        BoolCase{"Recovery", "RecoveryAdvancedMode", "dword:00000007", &RecoveryAdvancedMode, true, 1},
        BoolCase{"Recovery", "RecoveryAdvancedMode", "dword:ffffffff", &RecoveryAdvancedMode, true, 1},
        BoolCase{"Recovery", "RecoveryAdvancedMode", "dword:00000000", &RecoveryAdvancedMode, false, 0},
        BoolCase{"Recovery", "RecoveryAdvancedMode", "\"1\"", &RecoveryAdvancedMode, false, 0},
        BoolCase{"Recovery", "RecoveryTrimFiles", "dword:00000007", &RecoveryTrimFiles, true, 1},
        BoolCase{"Recovery", "RecoveryTrimFiles", "\"1\"", &RecoveryTrimFiles, false, 0},
        BoolCase{"Recovery", "RecoveryWriteReport", "dword:00000007", &RecoveryWriteReport, true, 1},
        BoolCase{"Recovery", "RecoveryWriteReport", "\"1\"", &RecoveryWriteReport, false, 0},
        BoolCase{"Recovery", "RecoveryOriginalNames", "dword:00000001", &RecoveryOriginalNames, true, 1},
        BoolCase{"Recovery", "RecoveryOriginalNames", "\"1\"", &RecoveryOriginalNames, false, 0},
        BoolCase{"Global", "GlobalFirstStart", "dword:00000007", &GlobalFirstStart, true, 1},
        BoolCase{"Global", "GlobalFirstStart", "dword:00000000", &GlobalFirstStart, false, 0},
        BoolCase{"Global", "GlobalFirstStart", "\"no\"", &GlobalFirstStart, true, 1}));

struct RangeCase {
  const char* name;
  std::int32_t stored;
  std::int32_t* variable;
};

class SettingsRangeTest : public SettingsTest, public testing::WithParamInterface<RangeCase> {};

// Neither loading nor saving clamps a number, so a value out of the dialog's range comes through
// both unchanged.
TEST_P(SettingsRangeTest, LoadKeepsValuesOutsideTheDialogsRanges) {
  const RangeCase& c = GetParam();
  char dword[16];
  // The cast gives the 32-bit pattern that the file format needs: -5 becomes fffffffb. Eight
  // digits and the terminator fit into the 16 bytes.
  std::snprintf(dword, sizeof dword, "%08x", static_cast<std::uint32_t>(c.stored));
  // The settings' names begin with the name of their key, so a "Global" prefix is enough to choose
  // between the two.
  const std::string key = std::string(c.name).rfind("Global", 0) == 0 ? "Global" : "Recovery";
  WriteStore("[Software\\Vandorel\\File Salvix Pro\\" + key + "]\n\"" + c.name + "\"=dword:" + dword + "\n");
  InitSettings();
  EXPECT_EQ(*c.variable, c.stored);
  FinalizeSettings();
  EXPECT_EQ(StoredValue(std::string(SettingsKeyPath) + "\\" + key, c.name).number, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsRangeTest,
                         testing::Values(RangeCase{"RecoverySectorsToRead", 0, &RecoverySectorsToRead},
                                         RangeCase{"RecoverySectorsToRead", 20000, &RecoverySectorsToRead},
                                         RangeCase{"RecoverySectorsToRead", -5, &RecoverySectorsToRead},
                                         RangeCase{"RecoveryRetryCount", -1, &RecoveryRetryCount},
                                         RangeCase{"RecoveryRetryCount", 1000000, &RecoveryRetryCount},
                                         RangeCase{"GlobalLastTip", -2147483647 - 1, &GlobalLastTip}));

// Reading never writes: neither a missing store nor a store without the
// settings' keys is touched.
TEST_F(SettingsTest, ReadsAnswerTheDefaultForAMissingValueAndLeaveTheStoreAsItWas) {
  EXPECT_EQ(ReadIntegerSetting("\\Global", "Nothing", 42), 42);
  EXPECT_TRUE(ReadBoolSetting("\\Global", "Nothing", true));
  EXPECT_EQ(ReadStringSetting("\\Recovery", "Nothing", "dflt"), "dflt");
  EXPECT_FALSE(std::filesystem::exists(store()));

  // A store with another program's key must come through a load byte for byte.
  const std::string other = "[Software\\Other]\n\"Kept\"=dword:00000001\n";
  WriteStore(other);
  InitSettings();
  EXPECT_EQ(RecoveryRetryCount, 1);
  EXPECT_EQ(ReadTextFile(store()), other);
}

// A store that is no small regular file is neither waited on nor read whole:
// the defaults are used, the reason is said, and the store is left as it is.
class SettingsHostileStoreTest : public SettingsTest,
                                 public testing::WithParamInterface<testing_support::HostileKind> {};

// Runs once for each hostile kind of file put in the store's place. The load has to return in
// time, use the defaults and name the store in its message, and the later save must not replace
// the file.
TEST_P(SettingsHostileStoreTest, GivesTheDefaultsSaysWhyAndIsLeftAlone) {
  ASSERT_TRUE(testing_support::MakeHostileFile(store(), GetParam()));
  // symlink_status looks at the entry itself and does not follow a link, so a link replaced by a
  // plain file would be noticed.
  const auto before = std::filesystem::symlink_status(store());
  testing::internal::CaptureStderr();
  // Runs under a five-second limit, because opening or reading some kinds of file can block
  // without end.
  ASSERT_TRUE(testing_support::ReturnsWithin([] { InitSettings(); }, std::chrono::seconds(5), store()));
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(RecoveryRetryCount, 1);
  EXPECT_EQ(RecoveryTargetFolder, DefaultFolder());
  EXPECT_NE(report.find("The settings are not read, the defaults are used: cannot read " + store() + " is "),
            std::string::npos)
      << report;
  // Captured only to keep the save's messages out of the test output; they are not checked.
  testing::internal::CaptureStderr();
  FinalizeSettings();
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::filesystem::symlink_status(store()).type(), before.type());
  if (GetParam() == testing_support::HostileKind::HugeSparseFile) {
    // The size is 64 MiB plus one byte, 67108865, so a save that rewrote the file would show here.
    EXPECT_EQ(std::filesystem::file_size(store()), (64u << 20) + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsHostileStoreTest, testing::ValuesIn(testing_support::AllHostileKinds()),
                         testing_support::HostileTestName);

// One bad line does not spoil the rest: dword:00000100 still loads as 256, while dword:zz is
// unreadable and gives the default 1. The save then writes a proper store, and the garbled text
// stays beside it under the .bad name, so nothing the user had is lost.
TEST_F(SettingsTest, AGarbledStoreLoadsWhatItCanAndIsKeptAside) {
  const std::string garbled =
      "[Software\\Vandorel\\File Salvix Pro\\Recovery]\n"
      "\"RecoverySectorsToRead\"=dword:00000100\n"
      "\x01\x02\x03 not a registry line\n"
      "\"RecoveryRetryCount\"=dword:zz\n";
  WriteStore(garbled);
  InitSettings();
  EXPECT_EQ(RecoverySectorsToRead, 256);
  EXPECT_EQ(RecoveryRetryCount, 1);
  FinalizeSettings();
  EXPECT_EQ(ReadTextFile(store() + ".bad"), garbled);
  EXPECT_EQ(StoredValue(kRecovery, "RecoverySectorsToRead").number, 256);
  EXPECT_EQ(StoredValue(kRecovery, "RecoveryRetryCount").number, 1);
}

TEST_F(SettingsTest, AnUnwritableConfigurationFolderIsReportedAndSurvived) {
  // A plain file stands where the configuration folder's parent should be, so no folder can be
  // created below it.
  WriteTextFile(scratch_.path() / "blocked", "a file where a folder should be");
  // Overrides the fixture's setting for this test alone; the paths are worked out from the
  // environment at each call.
  ScopedEnv config("XDG_CONFIG_HOME", scratch_ / "blocked");
  InitSettings();  // loads defaults without complaint
  EXPECT_EQ(RecoveryRetryCount, 1);
  EXPECT_EQ(RecoveryTargetFolder, DefaultFolder());
  // SaveSettings passes the failure on as an exception, while FinalizeSettings turns it into a
  // message on stderr, so that leaving the program is not cut short by it.
  EXPECT_THROW(SaveSettings(), std::runtime_error);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(FinalizeSettings());
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("The settings could not be saved"), std::string::npos) << report;
  EXPECT_NE(report.find("blocked"), std::string::npos) << report;
  EXPECT_EQ(ReadTextFile(scratch_.path() / "blocked"), "a file where a folder should be");
}

// Values are written one after another and each reaches the file on its own, in the order last
// tip, target folder, retry count. A failure in the middle therefore leaves new values before it
// and old ones from there on.
TEST_F(SettingsTest, ASaveStopsAtTheFailingWriteAndKeepsWhatWasWritten) {
  WriteStore(
      "[Software\\Vandorel\\File Salvix Pro\\Global]\n\"GlobalLastTip\"=dword:00000001\n"
      "[Software\\Vandorel\\File Salvix Pro\\Recovery]\n\"RecoveryTargetFolder\"=\"/old\"\n"
      "\"RecoveryRetryCount\"=dword:00000003\n");
  InitSettings();
  GlobalLastTip = 9;
  // 65536 characters, four times the 16 KiB limit, while the small store with the new last tip
  // still fits below it.
  RecoveryTargetFolder = std::string(64 * 1024, 'x');  // too big for the limit below
  RecoveryRetryCount = 7;

  // Files may not grow beyond 16 KiB while saving, so the long folder fails.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write past the limit fails with an error; by default the signal would
  // end the test program.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit limited = previous;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  limited.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The result is kept in a flag so that the limit and the signal handler are restored before any
  // check runs.
  bool threw = false;
  try {
    SaveSettings();
  } catch (const std::runtime_error&) {
    threw = true;
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  // Put back after the limit is lifted, so no write can meet the old handler under the small
  // limit.
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(threw);
  EXPECT_EQ(StoredValue(kGlobal, "GlobalLastTip").number, 9);  // written before the failure
  // The failed write must leave the previous text readable, not a cut-off one.
  EXPECT_EQ(StoredValue(kRecovery, "RecoveryTargetFolder").text, "/old");
  EXPECT_EQ(StoredValue(kRecovery, "RecoveryRetryCount").number, 3);  // never reached
}

// Each field differs from its default, so one that was not written or not read would come back
// changed. WriteSettings goes to the store only: the globals still hold what they held before the
// call.
TEST_F(SettingsTest, AValueWrittenIsTheValueReadAndTheProgramsCopyIsUntouched) {
  Settings written;
  written.GlobalLastTip = 5;
  written.GlobalFirstStart = false;
  written.GlobalLanguage = "fr";
  written.RecoveryTargetFolder = "/srv/out/";
  written.RecoveryFilenamePrefix = "img";
  written.RecoveryRetryCount = 3;
  written.RecoverySectorsToRead = 64;
  written.RecoveryAdvancedMode = true;
  written.RecoveryFreeSpaceOnly = true;
  written.RecoveryTrimFiles = true;
  written.RecoveryWriteReport = true;
  written.RecoveryOriginalNames = true;
  const Settings before = CurrentSettings();
  WriteSettings(written);
  EXPECT_EQ(ReadSettings(), written);
  EXPECT_EQ(CurrentSettings(), before);
}

// A default-built Settings agrees with an empty store except for the target folder, which depends
// on the environment and is filled in when reading.
TEST_F(SettingsTest, AnEmptyStoreReadsAsTheDefaultValueWithTheDocumentsFolder) {
  Settings expected;
  expected.RecoveryTargetFolder = DefaultFolder();
  EXPECT_EQ(ReadSettings(), expected);
}

// SetCurrentSettings spreads the value over the globals and CurrentSettings gathers them again;
// the store is not needed for either check.
TEST_F(SettingsTest, TheProgramsCopyIsSetAndReadAsOneValue) {
  Settings value;
  value.RecoveryTargetFolder = "/a/";
  value.RecoverySectorsToRead = 9;
  value.RecoveryFreeSpaceOnly = true;
  SetCurrentSettings(value);
  EXPECT_EQ(RecoveryTargetFolder, "/a/");
  EXPECT_EQ(RecoverySectorsToRead, 9);
  EXPECT_TRUE(RecoveryFreeSpaceOnly);
  EXPECT_EQ(CurrentSettings(), value);
}
