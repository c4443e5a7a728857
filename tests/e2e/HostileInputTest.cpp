// salvix-recover given files that are damaged, hostile or of the wrong kind:
// a malformed format in the catalogue, FIFOs and /dev/zero where small files
// belong, an empty catalogue, a drive this user may not read. Each run has a
// time limit (RecoverFixture), so a program that waits for ever fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CardImage.h"
#include "ProgramRun.h"
#include "RecoverFixture.h"
#include "support/HostileFiles.h"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::HostileKind;

class HostileInputTest : public RecoverFixture {};

// A format whose script holds an unreadable number, tried before PDF: it
// must not keep PDF from being found, and the listing says what is wrong.
TEST_F(HostileInputTest, MalformedFormatLeavesTheFormatsAfterItSearched) {
  std::ofstream(catalogue_) << "[options]\nformats_list=Broken,PDF\n"
                               "[Broken]\nCategory=Odd\nOrder=0\nFileExtension=bad\nSearch=1\n"
                               "ScanBytes=0=#$25,1=#zz\n"
                               "[PDF]\nCategory=Documents\nOrder=2\nFileExtension=pdf\nFilePrefix=document\nSearch=1\n"
                               "ScanBytes=0=#$25,1=#$50,2=#$44,3=#$46\n";
  const auto result = Recover({"--formats", catalogue_, "--all-types", "--out", root_ / "out", image_});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Recovering file: document1.pdf..."));
  EXPECT_TRUE(fs::exists(root_ / "out" / "document1.pdf"));

  const auto listing = Recover({"--formats", catalogue_, "--list-formats"});
  EXPECT_EQ(listing.exitStatus, 0) << listing.err;
  EXPECT_EQ(listing.out,
            "Odd\n  * Broken (.bad)  script cannot be read at line 1, item 2: the value \"zz\" is not a number\n"
            "Documents\n  * PDF (.pdf)\n");
}

enum class Place { Source, Formats, DrivesConf, UserReg };

struct HostileRow {
  Place place;
  HostileKind kind;
  int exitStatus;
  std::string says;  // "@" stands for the hostile file's path
};

void PrintTo(const HostileRow& row, std::ostream* os) {
  *os << static_cast<int>(row.place) << " " << testing_support::HostileName(row.kind);
}

class HostileFileTest : public HostileInputTest, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(HostileFileTest, IsRefusedAtOnceWithAReason) {
  const HostileRow& row = GetParam();
  const fs::path hostile = row.place == Place::DrivesConf ? ConfigFolder() / "drives.conf"
                           : row.place == Place::UserReg  ? ConfigFolder() / "user.reg"
                                                          : root_ / "hostile";
  ASSERT_TRUE(testing_support::MakeHostileFile(hostile, row.kind));
  const fs::path formats = row.place == Place::Formats ? hostile : catalogue_;
  const fs::path source = row.place == Place::Source ? hostile : image_;

  const auto result = Recover({"--formats", formats, "--out", root_ / "out", source});
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, row.exitStatus) << result.err;
  std::string says = row.says;
  says.replace(says.find('@'), 1, hostile.string());
  EXPECT_THAT(result.err, HasSubstr(says));
  EXPECT_THAT(result.err, Not(HasSubstr("bad_alloc")));
  EXPECT_EQ(fs::exists(root_ / "out" / "document1.pdf"), row.exitStatus == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileFileTest,
    ::testing::Values(
        HostileRow{Place::Source, HostileKind::Fifo, 2,
                   "@ is a FIFO (named pipe): not a disk image file or a block device; give a drive letter"},
        HostileRow{Place::Source, HostileKind::DevZeroLink, 2, "@: not a disk image file or a block device"},
        HostileRow{Place::Formats, HostileKind::Fifo, 2,
                   "cannot read the formats file @ is a FIFO (named pipe), not a regular file"},
        HostileRow{Place::Formats, HostileKind::DevZeroLink, 2,
                   "cannot read the formats file @ is a device, not a regular file"},
        HostileRow{Place::Formats, HostileKind::HugeSparseFile, 2,
                   "cannot read the formats file @ is larger than 64 MiB, more than this program reads"},
        HostileRow{Place::DrivesConf, HostileKind::Fifo, 0, "drives.conf is not read: @ is a FIFO"},
        HostileRow{Place::DrivesConf, HostileKind::DevZeroLink, 0, "drives.conf is not read: @ is a device"},
        HostileRow{Place::DrivesConf, HostileKind::HugeSparseFile, 0, "drives.conf is not read: @ is larger than"},
        HostileRow{Place::UserReg, HostileKind::Fifo, 0,
                   "The settings are not read, the defaults are used: cannot read @ is a FIFO"},
        HostileRow{Place::UserReg, HostileKind::DevZeroLink, 0,
                   "The settings are not read, the defaults are used: cannot read @ is a device"},
        HostileRow{Place::UserReg, HostileKind::HugeSparseFile, 0,
                   "The settings are not read, the defaults are used: cannot read @ is larger than 64 MiB"}));

TEST_F(HostileInputTest, CatalogueWithoutAnyFormatSaysSoAndNamesTheFile) {
  for (const std::string& contents : {std::string(), std::string("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe", 14)}) {
    std::ofstream(catalogue_, std::ios::binary) << contents;
    const auto result = Recover({"--formats", catalogue_, "--all-types", "--out", root_ / "out", image_});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_THAT(result.err, HasSubstr("the formats file " + catalogue_.string() + " holds no readable format"));
    EXPECT_THAT(result.err, Not(HasSubstr("no format is chosen")));
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
}

// Reading the settings never writes them: a first run leaves no user.reg.
TEST_F(HostileInputTest, FirstRunCreatesNoSettingsStore) {
  const auto result = Recover({"--formats", catalogue_, "--out", root_ / "out", image_});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_TRUE(fs::is_empty(ConfigFolder()));
}

// A drive letter this user may not read: the listing does not call it
// "Ready", and a scan of the letter gives the same reason as its path would.
TEST_F(HostileInputTest, UnreadableDriveLetterGivesTheRealReason) {
  std::ofstream(ConfigFolder() / "drives.conf") << "K: " << image_.string() << "\n";
  fs::permissions(image_, fs::perms::owner_read | fs::perms::owner_write);
  std::string program;
  std::optional<uid_t> runAs;
  if (::geteuid() == 0) {
    // Root reads anything: run a copy of the program as another user.
    runAs = 65534;
    program = CopyOfRecoverProgram(root_).string();
    fs::permissions(root_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  } else {
    fs::permissions(image_, fs::perms::none);
  }

  const auto listing = Recover({"--formats", catalogue_, "--list-drives"}, program, runAs);
  EXPECT_EQ(listing.exitStatus, 0) << listing.err;
  bool listed = false;
  for (const std::string& line : listing.OutLines()) {
    if (line.rfind("K ", 0) != 0) continue;
    listed = true;
    EXPECT_THAT(line, HasSubstr("No access"));
    EXPECT_THAT(line, Not(HasSubstr("Ready")));
  }
  EXPECT_TRUE(listed) << listing.out;

  const auto byLetter = Recover({"--formats", catalogue_, "--out", root_ / "out", "K:"}, program, runAs);
  const auto byPath = Recover({"--formats", catalogue_, "--out", root_ / "out", image_}, program, runAs);
  EXPECT_EQ(byLetter.exitStatus, 2);
  const std::string reason = "cannot read " + image_.string() + ": Permission denied";
  EXPECT_THAT(byLetter.err, HasSubstr("drive K: " + reason + "; the image file needs read permission"));
  EXPECT_THAT(byPath.err, HasSubstr(reason + "; the image file needs read permission"));
}

}  // namespace
}  // namespace e2e
