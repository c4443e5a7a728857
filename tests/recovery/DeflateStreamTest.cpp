// The deflate follower with each decoder this build has (ISA-L where it is
// installed, zlib always): raw deflate and gzip bodies (deflate data and
// trailer) fed in pieces of 1 byte up to the whole, each ending exactly
// where its stream ends, and spoilt streams ending in an error, or taking
// all they are given while they may still go on.

#include "recovery/ends/DeflateStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "FileEndSamples.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using recovery::ends::Decoded;
using recovery::ends::DeflateStream;
using Decoder = DeflateStream::Decoder;
using Trailer = DeflateStream::Trailer;

void PutLe32(Bytes& bytes, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// A gzip member without its header: the deflate data, then CRC-32 and size.
Bytes GzipBody(const Bytes& text, int level = 6, std::uint32_t crcFlip = 0, std::uint32_t sizeFlip = 0) {
  Bytes body = fileends::Deflated(text, -MAX_WBITS, level);
  PutLe32(body, static_cast<std::uint32_t>(crc32(0, text.data(), static_cast<uInt>(text.size()))) ^ crcFlip);
  PutLe32(body, static_cast<std::uint32_t>(text.size()) ^ sizeFlip);
  return body;
}

Bytes Joined(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct StreamCase {
  std::string name;
  Trailer trailer;
  std::function<Bytes()> make;
  Decoded outcome;         // More: it never ends, taking every piece
  std::size_t endsAt = 0;  // for End: the bytes the stream took
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

std::vector<StreamCase> Cases() {
  const Bytes text = fileends::WordText(200000);
  const Bytes raw = fileends::Deflated(text, -MAX_WBITS);
  const Bytes body = GzipBody(text);
  const Bytes stored = GzipBody(fileends::WordText(70000), 0);
  const Bytes empty = GzipBody({});
  Bytes corrupt = fileends::Deflated(text, -MAX_WBITS);
  for (std::size_t at = 10; at < 18; ++at) corrupt[at] = 0xFF;  // inside the first block's code tables
  Bytes cut = body;
  cut.resize(cut.size() / 2);
  Bytes cutInTrailer = body;
  cutInTrailer.resize(cutInTrailer.size() - 3);
  return {
      {"RawDeflateThenNoise", Trailer::None, [=] { return Joined(raw, fileends::Noise(3000)); }, Decoded::End,
       raw.size()},
      {"GzipBodyThenNoise", Trailer::Gzip, [=] { return Joined(body, fileends::Noise(3000)); }, Decoded::End,
       body.size()},
      {"StoredBlocks", Trailer::Gzip, [=] { return Joined(stored, fileends::Noise(100)); }, Decoded::End,
       stored.size()},
      {"NoOutputAtAll", Trailer::Gzip, [=] { return Joined(empty, fileends::Noise(100)); }, Decoded::End, empty.size()},
      {"AWrongCrc", Trailer::Gzip, [=] { return Joined(GzipBody(text, 6, 0x10), fileends::Noise(100)); },
       Decoded::Error},
      {"AWrongSize", Trailer::Gzip, [=] { return Joined(GzipBody(text, 6, 0, 1u << 31), fileends::Noise(100)); },
       Decoded::Error},
      {"ACorruptBlock", Trailer::None, [=] { return Joined(corrupt, fileends::Noise(100)); }, Decoded::Error},
      {"CutInTheMiddle", Trailer::Gzip, [=] { return cut; }, Decoded::More},
      {"CutInItsTrailer", Trailer::Gzip, [=] { return cutInTrailer; }, Decoded::More},
  };
}

struct Fed {
  Decoded last = Decoded::More;
  std::size_t taken = 0;
};

// Feeds `data` in pieces of `piece` bytes until the stream ends or fails.
Fed Feed(DeflateStream& stream, const Bytes& data, std::size_t piece) {
  Bytes out(16 * 1024);
  Fed fed;
  for (std::size_t at = 0; at < data.size(); at += piece) {
    const std::size_t size = std::min(piece, data.size() - at);
    std::size_t used = 0;
    fed.last = stream.Decode({data.data() + at, size}, used, out);
    fed.taken += used;
    if (fed.last != Decoded::More) return fed;
    EXPECT_EQ(used, size) << "More takes the whole piece";
  }
  return fed;
}

class DeflateDecoders : public ::testing::TestWithParam<std::tuple<StreamCase, Decoder>> {};

TEST_P(DeflateDecoders, EndExactlyFailOrTakeAll) {
  const fileends::DeflateDecoderInUse decoder(std::get<1>(GetParam()));
  const StreamCase& c = std::get<0>(GetParam());
  const Bytes data = c.make();
  for (std::size_t piece : {1u, 2u, 3u, 7u, 333u, 512u, 65536u, 1u << 30}) {
    DeflateStream stream(c.trailer);
    const Fed fed = Feed(stream, data, piece);
    EXPECT_EQ(fed.last, c.outcome) << "pieces of " << piece;
    if (c.outcome == Decoded::End) {
      EXPECT_EQ(fed.taken, c.endsAt) << "pieces of " << piece;
    } else if (c.outcome == Decoded::More) {
      EXPECT_EQ(fed.taken, data.size()) << "pieces of " << piece;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeflateDecoders,
                         ::testing::Combine(::testing::ValuesIn(Cases()),
                                            ::testing::Values(Decoder::Fastest, Decoder::Zlib)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) == Decoder::Zlib ? "_Zlib" : "_Fastest");
                         });

class DeflateRestart : public ::testing::TestWithParam<Decoder> {};

TEST_P(DeflateRestart, FollowsTheNextStreamAfterARestart) {
  const fileends::DeflateDecoderInUse decoder(GetParam());
  const Bytes first = GzipBody(fileends::WordText(50000));
  const Bytes second = GzipBody(fileends::WordText(9000), 9);
  DeflateStream stream(Trailer::Gzip);
  Fed fed = Feed(stream, Joined(first, second), 4096);
  EXPECT_EQ(fed.last, Decoded::End);
  EXPECT_EQ(fed.taken, first.size());  // not a byte of the next one
  stream.Restart();
  fed = Feed(stream, second, 333);
  EXPECT_EQ(fed.last, Decoded::End);
  EXPECT_EQ(fed.taken, second.size());
}

INSTANTIATE_TEST_SUITE_P(Decoders, DeflateRestart, ::testing::Values(Decoder::Fastest, Decoder::Zlib),
                         [](const auto& info) { return info.param == Decoder::Zlib ? "Zlib" : "Fastest"; });

}  // namespace
