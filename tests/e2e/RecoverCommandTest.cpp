// salvix-recover's command line as a user meets it: exit statuses, messages,
// listings, drive letters from the drive map, and settings that are only read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tsk/base/tsk_base.h>

#include "CardImage.h"
#include "ProgramRun.h"
#include "RecoverFixture.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;

// Runs the salvix-recover program as a child process and judges it from outside: by exit status,
// by what it prints on its two output streams and by the files it leaves. RecoverFixture gives
// each test a fresh scratch folder with a catalogue and a small image, and its Recover() points
// the configuration and home variables there. Settings or drive maps a test needs must therefore
// be written under ConfigFolder() before the run. Tests that need further environment variables
// fill their own ProgramOptions and call RunProgram directly, repeating those two variables.
class RecoverCommandTest : public RecoverFixture {};

struct UsageRow {
  std::vector<std::string> arguments;  // "@" stands for the scratch folder
  // A part of the expected error output, not the whole message.
  std::string says;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the row in test listings
// and failures.
void PrintTo(const UsageRow& row, std::ostream* os) { *os << row.says; }

class RecoverUsageTest : public RecoverCommandTest, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(RecoverUsageTest, ExitsWithStatusTwoAndSaysWhatIsWrong) {
  std::vector<std::string> arguments;
  for (const std::string& argument : GetParam().arguments) {
    std::string text = argument;
    // Only the first "@" of an argument is replaced: "@/small.img" becomes the image's path, and a
    // bare "@" becomes the scratch folder itself, which serves as the row where SOURCE is a
    // folder.
    if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, root_.string());
    arguments.push_back(text);
  }
  const auto result = Recover(arguments);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().says));
  EXPECT_TRUE(result.out.empty()) << result.out;
  // Rows that pass --out name this folder, so a run refused for its arguments must stop before it
  // creates the target.
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

// The test catalogue has PNG, PDF, ZIP, GZIP and WAV, so both names in "jpeg,nosuch" are unknown
// and the message is expected to name the first. A row added here must fail with status 2 and
// print nothing on standard output.
INSTANTIATE_TEST_SUITE_P(
    Rows, RecoverUsageTest,
    ::testing::Values(
        UsageRow{{"--formats", "@/formats.ini"}, "no SOURCE given"},
        UsageRow{{"--frobnicate", "@/small.img"}, "unknown option --frobnicate"},
        UsageRow{{"--formats", "@/formats.ini", "--out", "@/out", "@/missing.img"}, "No such file or directory; give a drive letter"},
        UsageRow{{"--formats", "@/formats.ini", "--out", "@/out", "@"}, "is a folder"},
        UsageRow{{"--formats", "@/formats.ini", "--types", "jpeg,nosuch", "--out", "@/out", "@/small.img"},
                 "no format has the title or extension 'jpeg'"},
        UsageRow{{"--formats", "@/nosuch.ini", "--out", "@/out", "@/small.img"}, "cannot read the formats file"},
        UsageRow{{"--formats", "@/formats.ini", "--sectors-per-read", "0", "@/small.img"}, "at least 1"}));

TEST_F(RecoverCommandTest, MessageNamesTheSourceThatWasGiven) {
  const auto result = Recover({"--formats", catalogue_, "--out", root_ / "out", root_ / "missing.img"});
  // The usage row for a missing image checks the wording; this checks that the full path appears
  // in the message too.
  EXPECT_THAT(result.err, HasSubstr((root_ / "missing.img").string()));
}

TEST_F(RecoverCommandTest, HelpAndVersionExitZero) {
  const auto help = Recover({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_THAT(help.out, HasSubstr("Usage: salvix-recover [options] SOURCE"));
  EXPECT_THAT(help.out, HasSubstr("Exit status: 0 finished, 1 fatal error, 2 bad usage or unreadable source, 3 cancelled."));
  const auto version = Recover({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  // The text stops before the version number, so a new version does not break the test.
  EXPECT_THAT(version.out, HasSubstr("salvix-recover (File Salvix Professional) "));
}

TEST_F(RecoverCommandTest, ListFormatsShowsCategoriesAndMarksTheSearchedOnes) {
  const auto result = Recover({"--formats", catalogue_, "--list-formats"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // The whole output is compared, so category order, indentation and the star column all count.
  // WAV has spaces where the others have a star: it is in the catalogue but not searched.
  EXPECT_EQ(result.out,
            "Pictures\n  * PNG (.png)\nDocuments\n  * PDF (.pdf)\nArchives\n  * ZIP (.zip)\n  * GZIP (.gz)\n"
            "Audio\n    WAV (.wav)\n");
}

TEST_F(RecoverCommandTest, DriveLetterFromTheDriveMapIsScannedAndListed) {
  // The temporary stream is closed at the end of this statement, so the map is complete on disk
  // before the program starts.
  std::ofstream(ConfigFolder() / "drives.conf") << "K: " << image_.string() << "\n";

  const auto listing = Recover({"--formats", catalogue_, "--list-drives"});
  EXPECT_EQ(listing.exitStatus, 0) << listing.err;
  EXPECT_THAT(listing.out, HasSubstr("Drive"));
  bool listed = false;
  for (const std::string& line : listing.OutLines()) {
    // rfind with position 0 tests whether the line begins with "K ". Letter and image path must
    // stand on the same line; finding them on separate lines does not count.
    if (line.rfind("K ", 0) == 0 && line.find(image_.string()) != std::string::npos) listed = true;
  }
  EXPECT_TRUE(listed) << listing.out;

  // The letter is given in lower case on purpose: the log below must still show K:\.
  const auto result = Recover({"--formats", catalogue_, "--out", root_ / "out", "k:"});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "Recovery started. Current disk K:\\\nRecovering file: document1.pdf...\nRecovery finished.\n");
  // The image has 16 sectors and its PDF starts in sector 2, so the file runs to the end of the
  // image: 16 - 2 = 14 sectors.
  EXPECT_EQ(fs::file_size(root_ / "out" / "document1.pdf"), 14u * 512);
}

TEST_F(RecoverCommandTest, SettingsGiveTheDefaultsAndAreNeverWritten) {
  const fs::path saved = root_ / "saved target";
  const std::string store =
      "[Software\\Vandorel\\File Salvix Pro\\Global]\n"
      "\"GlobalLastTip\"=dword:00000000\n"
      "\n[Software\\Vandorel\\File Salvix Pro\\Recovery]\n"
      "\"RecoveryTargetFolder\"=\"" + saved.string() + "\"\n"
      "\"RecoverySectorsToRead\"=dword:00000003\n"
      "\"RecoveryRetryCount\"=dword:00000001\n";
  std::ofstream(ConfigFolder() / "user.reg") << store;
  const std::string storeBefore = ReadWholeFile(ConfigFolder() / "user.reg");

  // Without --out, the target can only come from the stored settings; its name contains a space,
  // which must survive the reading.
  const auto result = Recover({"--formats", catalogue_, image_});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(fs::exists(saved / "document1.pdf"));

  // Here the command line overrides the stored folder and retry count. The comparison at the end
  // covers both runs, so neither these options nor the defaults may reach the store.
  const auto again = Recover({"--formats", catalogue_, "--out", root_ / "elsewhere", "--retries", "4", image_});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_TRUE(fs::exists(root_ / "elsewhere" / "document1.pdf"));
  EXPECT_EQ(ReadWholeFile(ConfigFolder() / "user.reg"), storeBefore);
}

TEST_F(RecoverCommandTest, FolderOfTakenNamesIsNotOverwrittenWithoutATerminal) {
  // This run takes the name document1.pdf; without it the second run would have nothing to avoid,
  // hence the ASSERT.
  ASSERT_EQ(Recover({"--formats", catalogue_, "--out", root_ / "out", image_}).exitStatus, 0);
  const auto again = Recover({"--formats", catalogue_, "--out", root_ / "out", image_});
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("Recovering file: document2.pdf..."));
  EXPECT_TRUE(fs::exists(root_ / "out" / "document1.pdf"));
}

TEST_F(RecoverCommandTest, QuietShowsOnlyTheFinalLine) {
  const auto result = Recover({"--formats", catalogue_, "--quiet", "--out", root_ / "out", image_});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "Recovery finished.\n");
  EXPECT_TRUE(result.err.empty()) << result.err;
}

// What a user without read permission is told, for an image and a device.
TEST_F(RecoverCommandTest, SourceWithoutReadPermissionSaysWhatIsNeeded) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  constexpr uid_t kNobody = 65534;
  // Only the owner may read the image, so the run as another user fails on the file itself.
  fs::permissions(image_, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path device = root_ / "disk";
  // The node's own mode refuses the other user, so the open fails with a permission error whether
  // or not a device stands behind it.
  ASSERT_EQ(::mknod(device.c_str(), S_IFBLK | 0600, ::makedev(7, 0)), 0);
  // The other user must be able to pass through the scratch folder; otherwise the run would
  // already fail on the folder and not on the source.
  fs::permissions(root_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  // A copy of the program that the other user can reach, whatever the
  // permissions of the folders above the build.
  const fs::path program = CopyOfRecoverProgram(root_);

  for (const auto& [source, says] : {std::pair{image_, "the image file needs read permission for this user"},
                                     std::pair{device, "reading a block device needs read permission"}}) {
    std::vector<std::string> arguments = {program.string(), "--formats",
                                          catalogue_, "--out", root_ / "out", source};
    ProgramOptions options;
    options.runAs = kNobody;
    // No disk service to open the device either, whatever this machine runs.
    options.environment["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (root_ / "no-bus").string();
    options.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    options.environment["HOME"] = (root_ / "home").string();
    const auto result = RunProgram(arguments, root_ / "run", options);
    EXPECT_EQ(result.exitStatus, 2) << source;
    EXPECT_THAT(result.err, HasSubstr("cannot read " + source.string() + ": Permission denied")) << result.err;
    EXPECT_THAT(result.err, HasSubstr(says)) << result.err;
  }
}

// The file-system library (and all it brings along) is loaded by a scan that
// reads a file system, not by every start, nor by the report, which lists
// it all the same: the dynamic loader's own account of what it loaded tells.
TEST_F(RecoverCommandTest, TheFileSystemLibraryIsLoadedOnlyWhenAFileSystemIsRead) {
  for (const auto& [option, loads] :
       {std::pair{"--whole-drive", false}, std::pair{"--free-space", true}, std::pair{"--report", false}}) {
    ProgramOptions options;
    options.environment["XDG_CONFIG_HOME"] = (root_ / "config").string();
    options.environment["HOME"] = (root_ / "home").string();
    // Makes the glibc loader write its library searches to standard error, which is why that
    // stream is searched below.
    options.environment["LD_DEBUG"] = "libs";
    const auto result = RunProgram({std::string(SALVIX_BIN_DIR) + "/salvix-recover", "--formats", catalogue_,
                                    option, "--out", root_ / (std::string("out") + option), image_},
                                   root_ / "run", options);
    EXPECT_EQ(result.exitStatus, 0) << option;
    // Guards the next check: with no loader output, "libtsk" would be absent as well and the rows
    // expecting false would pass without proving anything.
    EXPECT_THAT(result.err, HasSubstr("libstdc++")) << "the loader said nothing";
    EXPECT_EQ(result.err.find("libtsk") != std::string::npos, loads) << option;
    if (std::string(option) == "--report") {
      // Each option has its own target, here "out" + "--report". The expected version comes from
      // the header this test was compiled with, and the report must give it although the library
      // was not loaded.
      EXPECT_THAT(ReadWholeFile(root_ / "out--report" / "report.xml"),
                  HasSubstr(std::string("<library name=\"The Sleuth Kit\" version=\"") + TSK_VERSION_STR + "\""));
    }
  }
}

TEST_F(RecoverCommandTest, ImageWithoutSectorsIsRefusedAsUnreadable) {
  // Opening the stream and closing it at once leaves a file of zero bytes, so the source exists
  // and can be opened but has no sector to scan.
  std::ofstream(root_ / "empty.img");
  const auto result = Recover({"--formats", catalogue_, "--out", root_ / "out", root_ / "empty.img"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_FALSE(result.err.empty());
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

}  // namespace
}  // namespace e2e
