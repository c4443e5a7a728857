/*
 * Checks one-based substring search, the splitting of a program path, and what the process learns
 * about itself: its executable, usable cores and open-file limit. The search and splitting tests
 * are driven by tables, where a row carries the input and the expected result and one test body
 * compares them. The remaining tests take the expected value from the system and compare the
 * helper with it. Two of them also lower a limit and ask again, keeping the change to a
 * short-lived thread or undoing it before the result is checked.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "platform/Utils.h"

namespace {

struct PosFromCase {
  std::string subStr;
  std::string s;
  // One-based place where the search starts; the result still counts from the start of the string,
  // and 0 means not found.
  int offset;
  int expected;
};

// Keeps test listings readable.
void PrintTo(const PosFromCase& c, std::ostream* os) { *os << "PosFrom(\"" << c.subStr << "\", \"" << c.s << "\", " << c.offset << ")"; }

class UtilsPosFrom : public testing::TestWithParam<PosFromCase> {};

TEST_P(UtilsPosFrom, GivesOneBasedPositionOrZero) {
  const PosFromCase& c = GetParam();
  EXPECT_EQ(PosFrom(c.subStr, c.s, c.offset), c.expected)
      << "PosFrom(\"" << c.subStr << "\", \"" << c.s << "\", " << c.offset << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UtilsPosFrom,
    testing::Values(PosFromCase{".", "1.3.0.59", 1, 2}, PosFromCase{".", "1.3.0.59", 2, 2},
                    PosFromCase{".", "1.3.0.59", 3, 4}, PosFromCase{"59", "1.3.0.59", 1, 7},
                    PosFromCase{"59", "1.3.0.59", 8, 0}, PosFromCase{"9", "1.3.0.59", 8, 8},
                    PosFromCase{"9", "1.3.0.59", 9, 0},  // one past the end
                    PosFromCase{"", "abc", 1, 0}, PosFromCase{"a", "", 1, 0},
                    PosFromCase{"a", "abc", 0, 0}, PosFromCase{"a", "abc", -5, 0},
                    PosFromCase{"abcd", "abc", 1, 0}, PosFromCase{"B", "abc", 1, 0},  // case matters
                    PosFromCase{"aa", "aaa", 2, 2}, PosFromCase{"x", "abc", 1, 0},
                    PosFromCase{std::string("\0b", 2), std::string("a\0b", 3), 1, 2}));

struct NthPosCase {
  std::string s;
  std::string subStr;
  // One-based; the rows with 0 and -3 expect the same as 1, the first occurrence.
  int n;
  int expected;
};

// Keeps test listings readable.
void PrintTo(const NthPosCase& c, std::ostream* os) { *os << "NthPos(\"" << c.s << "\", \"" << c.subStr << "\", " << c.n << ")"; }

class UtilsNthPos : public testing::TestWithParam<NthPosCase> {};

TEST_P(UtilsNthPos, CountsOverlappingOccurrences) {
  const NthPosCase& c = GetParam();
  EXPECT_EQ(NthPos(c.s, c.subStr, c.n), c.expected)
      << "NthPos(\"" << c.s << "\", \"" << c.subStr << "\", " << c.n << ")";
}

// In "a...b" the pair ".." occurs at 2 and again at 3, sharing the middle dot; a search that
// skipped past each match would find just one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UtilsNthPos,
    testing::Values(NthPosCase{"1.3.0.59", ".", 3, 6}, NthPosCase{"1.3.0.59", ".", 4, 0},
                    NthPosCase{"1.3", ".", 3, 0}, NthPosCase{"1.3.0.59", ".", 1, 2},
                    NthPosCase{"1.3.0.59", ".", 0, 2}, NthPosCase{"1.3.0.59", ".", -3, 2},
                    NthPosCase{"a...b", "..", 2, 3}, NthPosCase{"a...b", "..", 3, 0},
                    NthPosCase{"", ".", 1, 0}, NthPosCase{"abc", "", 1, 0}));

struct PathCase {
  std::string path;
  std::string folder;
  std::string baseName;
};

// Keeps test listings readable.
void PrintTo(const PathCase& c, std::ostream* os) { *os << "\"" << c.path << "\""; }

class UtilsProgramPath : public testing::TestWithParam<PathCase> {};

TEST_P(UtilsProgramPath, SplitsFolderAndBaseName) {
  EXPECT_EQ(utils_detail::FolderOfPath(GetParam().path), GetParam().folder);
  EXPECT_EQ(utils_detail::BaseNameOfPath(GetParam().path), GetParam().baseName);
}

// Only the last extension is dropped, and a dot in a folder name is none. A leading dot does count
// as one, so "/.hidden" has an empty base name. An empty path gives the folder "./".
INSTANTIATE_TEST_SUITE_P(
    Cases, UtilsProgramPath,
    testing::Values(PathCase{"/opt/salvix/SalvixPro", "/opt/salvix/", "SalvixPro"},
                    PathCase{"/opt/salvix/SalvixPro.exe", "/opt/salvix/", "SalvixPro"},
                    PathCase{"/apps/my.tool.exe", "/apps/", "my.tool"},
                    PathCase{"/apps/tool", "/apps/", "tool"},
                    PathCase{"/apps.d/tool", "/apps.d/", "tool"},
                    PathCase{"/.hidden", "/", ""}, PathCase{"/SalvixPro", "/", "SalvixPro"},
                    PathCase{"", "./", ""}));

TEST(UtilsProgramPath, RunningExecutableIsFound) {
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
  const std::string folder = GetProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder, self.parent_path().string() + "/");
  EXPECT_EQ(GetProgramBaseName(), self.stem().string());
  // Ties the test to the name of its binary: renaming that breaks this line.
  EXPECT_EQ(GetProgramBaseName(), "test_platform");
}

// The cores come from the affinity mask, as taskset or a container narrows
// it: here the mask of one thread of the test, narrowed to one core.
TEST(UtilsUsableCores, AreTheCoresTheAffinityAllows) {
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(UsableCores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  unsigned narrowed = 0;
  // An affinity mask set with pid 0 applies to the calling thread alone, so the narrowing ends
  // with this thread. The join makes it safe to read narrowed afterwards.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      CPU_SET(cpu, &one);
      break;
    }
    // If the mask cannot be set, narrowed stays 0 and the check after the join fails.
    if (::sched_setaffinity(0, sizeof one, &one) == 0) narrowed = UsableCores();
  }).join();
  EXPECT_EQ(narrowed, 1u);
}

// The soft limit on open files, as ulimit -n sets it.
TEST(UtilsOpenFilesAllowed, IsTheSoftLimitOnOpenFiles) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(OpenFilesAllowed(), before.rlim_cur == RLIM_INFINITY ? SIZE_MAX : before.rlim_cur);
  rlimit lowered = before;
  // The soft limit may not exceed the hard one: with a hard limit of 50 this asks for 50, not 77.
  lowered.rlim_cur = std::min<rlim_t>(77, before.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const std::size_t allowed = OpenFilesAllowed();
  // The old limit is put back before the comparison, so a mismatch does not leave later tests with
  // the lowered one.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(allowed, lowered.rlim_cur);
}

}  // namespace
