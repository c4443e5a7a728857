// Every end finder against random and hostile input: mutated samples, sizes
// past 4 GiB, offsets that point back at themselves. None may crash, loop,
// answer an end past what it was fed, or keep growing its memory.

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>

#include "FileEndSamples.h"
#include "recovery/ends/FileEndFinder.h"

namespace {

using recovery::EndKind;
using Bytes = std::vector<std::uint8_t>;

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// A value a hostile file might hold in a size or offset field.
std::uint64_t HostileValue(std::mt19937_64& random, std::uint64_t position) {
  switch (random() % 8) {
    case 0: return 0xFFFFFFFFull;
    case 1: return 0x80000000ull;
    case 2: return 0;
    case 3: return 1;
    case 4: return 0xFFFFFFFFFFFFFFFFull;
    case 5: return (1ull << 32) + random() % 4096;  // past 4 GiB
    case 6: return position;                      // points at itself: a loop
    default: return random() % 4096;              // somewhere back in the file
  }
}

Bytes Mutated(const Bytes& sample, std::mt19937_64& random) {
  Bytes data = sample;
  if (data.empty()) data.resize(64);
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int k = 0; k < edits; ++k) {
    const std::size_t at = random() % data.size();
    if (random() % 2 == 0) {
      data[at] = static_cast<std::uint8_t>(random());
      continue;
    }
    const std::uint64_t value = HostileValue(random, at);
    const int width = random() % 2 ? 4 : 8;
    const bool big = random() % 2;
    for (int b = 0; b < width && at + static_cast<std::size_t>(b) < data.size(); ++b) {
      const int shift = 8 * (big ? width - 1 - b : b);
      data[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> shift);
    }
  }
  const std::size_t tail = random() % 20000;
  for (std::size_t k = 0; k < tail; ++k) data.push_back(static_cast<std::uint8_t>(random()));
  return data;
}

// Lines of text after `head`: what live text files between the pieces of a
// deleted file put where the format's next record should be.
Bytes TextAfter(const Bytes& head, std::mt19937_64& random) {
  static const char* const kWords[] = {"the", "Quick", "brown", "fox", "IDAT", "data", "moov", "LIST",
                                       "JUNK", "12345", "notes:", "#include", "<p>", "\t", "\r\n"};
  Bytes data = head;
  const std::size_t size = head.size() + random() % 12000;
  while (data.size() < size) {
    const std::string word = kWords[random() % std::size(kWords)];
    data.insert(data.end(), word.begin(), word.end());
    data.push_back(random() % 8 == 0 ? '\n' : ' ');
  }
  return data;
}

// The sample several times over, one copy mutated: a structure that repeats
// itself (a second header, a record seen twice) must not make a finder loop.
Bytes Repeated(const Bytes& sample, std::mt19937_64& random) {
  Bytes data;
  const int copies = 2 + static_cast<int>(random() % 4);
  const int mutated = static_cast<int>(random() % copies);
  for (int k = 0; k < copies; ++k) {
    const Bytes copy = k == mutated ? Mutated(sample, random) : sample;
    data.insert(data.end(), copy.begin(), copy.end());
  }
  return data;
}

const Bytes& SampleOf(const std::string& rule) {
  static std::map<std::string, Bytes> samples;
  auto& sample = samples[rule];
  if (sample.empty()) {
    for (const auto& s : fileends::SamplesWithRules()) {
      if (s.rule == rule) {
        sample = fileends::ReadSample(s.file);
        break;
      }
    }
  }
  return sample;
}

class FileEndFinderFuzz : public ::testing::TestWithParam<std::string> {};

TEST_P(FileEndFinderFuzz, SurvivesRandomAndHostileInput) {
  std::mt19937_64 random(std::hash<std::string>{}(GetParam()));
  const Bytes& sample = SampleOf(GetParam());
  const std::size_t heapBefore = HeapInUse();
  std::size_t heapPeak = heapBefore;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < until || rounds < 20) {
    ++rounds;
    // The sample mutated, noise or text after its first bytes, or the sample
    // repeated.
    const Bytes head(sample.begin(), sample.begin() + std::min<std::size_t>(sample.size(), 16));
    Bytes data;
    switch (random() % 4) {
      case 0: data = Mutated(sample, random); break;
      case 1: data = Mutated(head, random); break;
      case 2: data = TextAfter(head, random); break;
      default: data = Repeated(sample, random); break;
    }
    auto finder = recovery::CreateFileEndFinder(GetParam());
    ASSERT_NE(finder, nullptr);
    // Its twin skips what it says it need not see, and must answer the same;
    // not for finders that decode on a thread of their own, whose answers
    // come as that thread gets on (and which skip nothing).
    const bool inPlace = GetParam() != "gzip" && GetParam() != "lzip";
    auto skipping = recovery::CreateFileEndFinder(inPlace ? GetParam() : "");
    recovery::EndAnswer last;
    std::uint64_t fed = 0;
    for (std::size_t at = 0; at < data.size();) {
      const std::size_t piece = std::min<std::size_t>(1 + random() % 1500, data.size() - at);
      const auto answer = finder->Feed({data.data() + at, piece});
      if (!skipping) {
        // Decoded in the background.
      } else if (skipping->Unneeded() >= piece) {
        skipping->Skip(piece);
        ASSERT_EQ(answer, last) << "skipped at " << at << ", round " << rounds;
      } else {
        ASSERT_EQ(skipping->Feed({data.data() + at, piece}), answer) << "at " << at << ", round " << rounds;
      }
      last = answer;
      at += piece;
      fed += piece;
      heapPeak = std::max(heapPeak, HeapInUse());
      if (answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken) {
        ASSERT_LE(answer.End, fed) << "round " << rounds;
        break;
      }
    }
    const auto end = finder->EndAtClose(fed);
    if (end) {
      ASSERT_LE(*end, fed);
    }
    if (skipping) {
      ASSERT_EQ(skipping->EndAtClose(fed), end) << "round " << rounds;
    }
  }
  // The most any finder holds: an xz dictionary, within liblzma's limit.
  EXPECT_LT(heapPeak - heapBefore, 100u << 20);
  EXPECT_LT(HeapInUse(), heapBefore + (1u << 20)) << "memory left behind";
}

INSTANTIATE_TEST_SUITE_P(Rules, FileEndFinderFuzz, ::testing::ValuesIn(recovery::EndRuleNames()),
                         [](const auto& info) { return info.param == "7z" ? std::string("sevenzip") : info.param; });

// A size or offset past 4 GiB keeps a finder waiting, feed after feed,
// without its memory growing with what it is fed.
struct FarCase {
  std::string rule;
  Bytes head;
};

TEST(FileEndFinderFar, SizesPastFourGigabytesAreAwaitedInBoundedMemory) {
  const std::vector<FarCase> cases = {
      {"riff", {'R', 'I', 'F', 'F', 0xF0, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'}},
      {"isomedia", {0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 2, 0, 0, 0, 0}},
      {"png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'}},
  };
  for (const FarCase& c : cases) {
    auto finder = recovery::CreateFileEndFinder(c.rule);
    Bytes first = c.head;
    first.resize(4096, 0x5A);
    const Bytes more(1 << 20, 0x5A);
    const std::size_t heapBefore = HeapInUse();
    EXPECT_EQ(finder->Feed(first).Kind, EndKind::Inside) << c.rule;
    for (int k = 0; k < 64; ++k) EXPECT_EQ(finder->Feed(more).Kind, EndKind::Inside) << c.rule;
    EXPECT_LT(HeapInUse(), heapBefore + (64u << 10)) << c.rule;
  }
}

}  // namespace
