// Every sample with an end rule, fed to its finder in pieces of several sizes
// and followed by other bytes, ends exactly where the sample ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "FileEndSamples.h"
#include "recovery/FileEndFinder.h"

namespace {

using recovery::EndKind;

// Feeds `data` in pieces of `piece` bytes until the finder has an end;
// answers the end, or the end at close when it never had one.
std::optional<std::uint64_t> EndOf(const std::string& rule, const std::vector<std::uint8_t>& data,
                                   std::size_t piece, std::uint64_t closeAt) {
  auto finder = recovery::CreateFileEndFinder(rule);
  if (!finder) return std::nullopt;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const auto answer = finder->Feed({data.data() + at, std::min(piece, data.size() - at)});
    if (answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken) return answer.End;
  }
  return finder->EndAtClose(closeAt);
}

class FileEndFinderSamples : public ::testing::TestWithParam<fileends::Sample> {};

TEST_P(FileEndFinderSamples, EndsExactlyWhereTheSampleEnds) {
  const std::vector<std::uint8_t> sample = fileends::ReadSample(GetParam().file);
  ASSERT_FALSE(sample.empty());
  std::vector<std::uint8_t> data = sample;
  std::mt19937 random(7);
  // Random bytes after the file, as on a card where something else was.
  for (int k = 0; k < 70000; ++k) data.push_back(static_cast<std::uint8_t>(random()));
  for (std::size_t piece : {512u, 4096u, 1u, 333u, 65536u}) {
    EXPECT_EQ(EndOf(GetParam().rule, data, piece, data.size()), sample.size()) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, FileEndFinderSamples, ::testing::ValuesIn(fileends::SamplesWithRules()),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

}  // namespace
