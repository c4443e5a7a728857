// TZ names the system's zone file when it was unset, and a TZ the user set is
// kept; local times come out as before. Each case runs in a child process,
// whose environment it may change.

#include "platform/LocalTimeZone.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/DeletedEntries.h"
#include "platform/simulated/SimulatedKernel.h"
#include "support/DriveImages.h"
#include "support/ScratchFolder.h"

namespace platform {
namespace {

struct ZoneCase {
  std::optional<std::string> before;  // nullopt: unset
  std::string after;
};

class LocalTimeZoneTest : public ::testing::TestWithParam<ZoneCase> {};

void SetZone(const std::optional<std::string>& zone) {
  if (zone) {
    ::setenv("TZ", zone->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
}

// The local times of a few FAT-era dates, one of them in northern summer.
std::string LocalTimes() {
  std::string times;
  for (const int year : {1999, 2011, 2026}) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = 6;
    date.tm_mday = 14;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    times += std::to_string(std::mktime(&date)) + " ";
  }
  return times;
}

[[noreturn]] void ExitWithZone() {
  const char* zone = std::getenv("TZ");
  std::fprintf(stderr, "TZ=[%s]\n", zone ? zone : "(unset)");
  std::exit(0);
}

TEST_P(LocalTimeZoneTest, TzIsSetOnlyWhenUnsetAndLocalTimesStayTheSame) {
  const ZoneCase& zone = GetParam();
  EXPECT_EXIT(
      {
        SetZone(zone.before);
        const std::string before = LocalTimes();
        KeepLocalTimeZoneRead();
        if (LocalTimes() != before) std::exit(1);
        ExitWithZone();
      },
      ::testing::ExitedWithCode(0), "TZ=\\[" + zone.after + "\\]");
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeZoneTest,
                         ::testing::Values(ZoneCase{std::nullopt, ":/etc/localtime"}, ZoneCase{"", ""},
                                           ZoneCase{"Europe/Paris", "Europe/Paris"},
                                           ZoneCase{":/etc/localtime", ":/etc/localtime"}));

TEST(LocalTimeZoneListing, ListingDeletedEntriesNamesTheZoneFileWhenTzIsUnset) {
  testing_support::ScratchFolder scratch;
  const std::string image = scratch / "card.img";
  ASSERT_EQ(std::system((testing_support::FindTool("mkfs.vfat") + " -F 32 -C " + testing_support::Quoted(image) +
                         " 36000 >/dev/null")
                            .c_str()),
            0);
  EXPECT_EXIT(
      {
        ::unsetenv("TZ");
        SimulatedKernel kernel;
        kernel.AddFileDrive('E', image);
        const auto listing = ListDeletedEntries(kernel, 'E');
        if (!listing || listing->fileSystems.empty()) std::exit(1);
        ExitWithZone();
      },
      ::testing::ExitedWithCode(0), "TZ=\\[:/etc/localtime\\]");
}

}  // namespace
}  // namespace platform
