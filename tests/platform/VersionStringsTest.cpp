/*
 * Checks that version strings can be read back from a block of bytes inside a file.
 * ReadVersionStrings and ReadVersionStringsFrom fill a set of global strings and
 * ReleaseVersionStrings empties them; the fixtures that use these globals call it in TearDown so
 * that no values reach the next test. The damage cases alter a scratch copy of the running test
 * binary and expect empty strings, so the binary itself must carry the block.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Utils.h"
#include "platform/VersionStrings.h"
#include "support/ScratchFolder.h"

namespace {

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

class VersionStringsTest : public testing::Test {
 protected:
  void TearDown() override { ReleaseVersionStrings(); }
};

TEST_F(VersionStringsTest, ThisProgramCarriesTheShippedTable) {
  ReadVersionStrings();
  EXPECT_EQ(ProductName, "File Salvix Professional");
  EXPECT_EQ(ProductVersion, "1.1");
  EXPECT_EQ(FileDescription, "Professional file archive recovery tool");
  EXPECT_EQ(FileVersion, "1.3.0.59");
  EXPECT_EQ(BuildNumber, "59");
  EXPECT_EQ(VersionLine(), "1.1 (Build: 59)");
}

TEST_F(VersionStringsTest, TheTableHoldsTheOtherKeysToo) {
  const auto table = version_detail::ReadStringTable(GetProgramPath());
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->at("InternalName"), "SalvixPro");
  EXPECT_EQ(table->at("OriginalFilename"), "SalvixPro");
  // Ties the bytes found in the executable to the built-in table: a key or value that differs
  // between the two fails here.
  EXPECT_EQ(*table, version_detail::BuiltInStringTable());
}

TEST_F(VersionStringsTest, ReleaseEmptiesEveryString) {
  ReadVersionStrings();
  ReleaseVersionStrings();
  for (const std::string* text : {&ProductName, &ProductVersion, &FileDescription, &FileVersion, &BuildNumber}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(VersionLine(), " (Build: )");
}

struct DamagedCopy {
  const char* name;
  // Changes the executable's bytes; `block` is where the first block starts.
  std::function<void(std::string& bytes, std::size_t block)> change;
};

void PrintTo(const DamagedCopy& copy, std::ostream* os) { *os << copy.name; }

class VersionStringsOfDamagedCopies : public testing::TestWithParam<DamagedCopy> {
 protected:
  void TearDown() override { ReleaseVersionStrings(); }
};

// Every copy of the block, the one in the program's data and any in its
// debugging data, is wiped or damaged alike where the case says so.
TEST_P(VersionStringsOfDamagedCopies, GiveEmptyStrings) {
  std::string bytes = ReadTextFile(GetProgramPath());
  const std::string block = version_detail::BlockBytes();
  const std::size_t first = bytes.find(block);
  ASSERT_NE(first, std::string::npos);
  GetParam().change(bytes, first);
  ScratchFolder folder;
  WriteTextFile(folder / "SalvixPro", bytes);

  ReadVersionStringsFrom(folder / "SalvixPro");
  for (const std::string* text : {&ProductName, &ProductVersion, &FileDescription, &FileVersion, &BuildNumber}) {
    EXPECT_EQ(*text, "");
  }
}

// Zeros of equal length keep the file size and all other offsets. The search resumes at the same
// place, which no longer matches, and the offset parameter is ignored because the loop finds the
// copies itself.
void WipeEveryBlock(std::string& bytes, std::size_t) {
  const std::string block = version_detail::BlockBytes();
  for (auto at = bytes.find(block); at != std::string::npos; at = bytes.find(block, at)) {
    bytes.replace(at, block.size(), block.size(), '\0');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionStringsOfDamagedCopies,
    testing::Values(
        DamagedCopy{"WithoutTheBlock", WipeEveryBlock},
        DamagedCopy{"OneValueByteChanged",
                    [](std::string& bytes, std::size_t block) {
                      // Searching from the block on keeps an earlier copy of the text elsewhere in
                      // the binary from being the one changed. One altered letter must empty all
                      // five strings, not just FileDescription.
                      const auto value = bytes.find("Professional file", block);
                      bytes[value] = 'p';
                    }},
        DamagedCopy{"CutInsideTheBlock", [](std::string& bytes, std::size_t block) { bytes.resize(block + 40); }},
        DamagedCopy{"LengthBeyondTheFile",
                    [](std::string& bytes, std::size_t block) {
                      // The name takes 8 bytes and the length field starts one byte after it,
                      // hence 9. Read as little-endian, the new bytes make 0x7FFFFFFF, far more
                      // than the file holds.
                      const auto length = bytes.find("040904E4", block) + 9;
                      bytes.replace(length, 4, "\xff\xff\xff\x7f", 4);
                    }},
        DamagedCopy{"AnotherTranslation",
                    [](std::string& bytes, std::size_t block) {
                      // Old and new names are both 8 characters, so nothing behind them moves and
                      // just the name differs.
                      const auto name = bytes.find("040904E4", block);
                      bytes.replace(name, 8, "040704B0");
                    }}),
    [](const testing::TestParamInfo<DamagedCopy>& info) { return std::string(info.param.name); });

TEST_F(VersionStringsTest, AMissingFileGivesEmptyStrings) {
  // Fills the strings first: a failed read has to clear old values, not leave them standing.
  ReadVersionStrings();
  ReadVersionStringsFrom("/nonexistent/SalvixPro");
  EXPECT_EQ(ProductName, "");
  EXPECT_EQ(BuildNumber, "");
  ReadVersionStringsFrom("");
  EXPECT_EQ(FileVersion, "");
}

TEST_F(VersionStringsTest, ABlockCutByTheEndOfAReadPieceIsStillFound) {
  // The reader works in 1 MiB pieces: put the block across the first border.
  const std::string block = version_detail::BlockBytes();
  // The block starts at offset 1048569, so its first 7 bytes end the first piece and the rest
  // falls behind the border. The filler is no executable, so the block has to be found by its
  // bytes alone.
  std::string bytes((1 << 20) - 7, 'x');
  bytes += block;
  bytes += std::string(100, 'y');
  ScratchFolder folder;
  WriteTextFile(folder / "tool", bytes);
  ReadVersionStringsFrom(folder / "tool");
  EXPECT_EQ(ProductName, "File Salvix Professional");
  EXPECT_EQ(BuildNumber, "59");
}

struct BuildNumberCase {
  std::string fileVersion;
  std::string buildNumber;
};

class VersionBuildNumber : public testing::TestWithParam<BuildNumberCase> {};

TEST_P(VersionBuildNumber, IsTheTextAfterTheThirdDot) {
  EXPECT_EQ(version_detail::BuildNumberOf(GetParam().fileVersion), GetParam().buildNumber)
      << "FileVersion " << GetParam().fileVersion;
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionBuildNumber,
                         testing::Values(BuildNumberCase{"1.3.0.59", "59"}, BuildNumberCase{"2.0", "2.0"},
                                         BuildNumberCase{"1.2.3.", ""}, BuildNumberCase{"", ""},
                                         BuildNumberCase{"1.2.3.4.5", "4.5"}, BuildNumberCase{"7", "7"}));

}  // namespace
