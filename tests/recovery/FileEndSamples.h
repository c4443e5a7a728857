/*
 * Supplies the recovery tests with input bytes, from fixture files on disk and from builders that
 * make data in memory. The table from SamplesWithRules pairs each fixture name with a rule name; a
 * test hands the first to ReadSample and the second to recovery::CreateFileEndFinder. The builders
 * draw from std::mt19937, seeded with a fixed number or passed in by the caller, so the same seed
 * gives the same input again. GzipOfWords gets its members from Deflated, which runs zlib in a
 * single call.
 */
#pragma once
// The sample files of tests/fixtures/formats (and the longer compressed
// streams of tests/fixtures/streams) with the end rule of their format.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recovery/ends/DeflateStream.h"

namespace fileends {

// `text` compressed by zlib: a gzip member (window bits 16 + 15), or raw
// deflate (-15).
inline std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& text, int windowBits, int level = 6) {
  // The whole result must fit, as deflate is called only once. compressBound reckons with the zlib
  // wrapper of 6 bytes, while a plain gzip header and trailer take 18; the extra 64 bytes cover
  // the difference.
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(text.size())) + 64);
  // Zeroed so that zalloc, zfree and opaque are null, which makes zlib use its own allocator.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  z.next_in = const_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH answers Z_STREAM_END only when all input is consumed and all output written, so this
  // also checks that the buffer was large enough.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Deflate streams made while it lives decode with `decoder`.
class DeflateDecoderInUse {
 public:
  using Decoder = recovery::ends::DeflateStream::Decoder;
  // Use hands back the decoder it replaces, which the destructor puts back. Nested objects
  // therefore unwind in the right order, the inner one restoring the outer one's choice.
  explicit DeflateDecoderInUse(Decoder decoder) : before_(recovery::ends::DeflateStream::Use(decoder)) {}
  ~DeflateDecoderInUse() { recovery::ends::DeflateStream::Use(before_); }
  // A copy would restore the old decoder a second time, perhaps while another object's choice
  // should still hold.
  DeflateDecoderInUse(const DeflateDecoderInUse&) = delete;
  DeflateDecoderInUse& operator=(const DeflateDecoderInUse&) = delete;

 private:
  Decoder before_;
};

// `size` random bytes, as a card holds where something else was.
inline std::vector<std::uint8_t> Noise(std::size_t size, unsigned seed = 5) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// `size` bytes of words drawn at random: text, as it compresses.
inline std::vector<std::uint8_t> WordText(std::size_t size) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> text;
  const std::string words[] = {"sector ", "card ", "recovered ", "file\n", "of the ", "deleted "};
  // Whole words are added, so the text can overshoot by up to 9 bytes (the longest word has 10);
  // the resize below cuts it to exactly the size asked for, perhaps within a word.
  while (text.size() < size) {
    const std::string& word = words[random() % 6];
    text.insert(text.end(), word.begin(), word.end());
  }
  text.resize(size);
  return text;
}

// `members` gzip members of words drawn at random, back to back.
inline std::vector<std::uint8_t> GzipOfWords(std::mt19937& random, std::size_t words, int members) {
  // The generator is taken by reference and moves on, so members differ from each other and a
  // second call with it continues the sequence. `words` counts the words of one member, not of the
  // whole file.
  static const char* const kWords[] = {"sector", "cluster", "card", "photo", "deleted", "file", "drive", "end"};
  std::vector<std::uint8_t> gzip;
  for (int m = 0; m < members; ++m) {
    std::string text;
    // A line break follows every twelfth word (i = 11, 23, ...), a space the others.
    for (std::size_t i = 0; i < words; ++i) text += std::string(kWords[random() % 8]) + (i % 12 == 11 ? "\n" : " ");
    const std::vector<std::uint8_t> member = Deflated({text.begin(), text.end()}, 16 + MAX_WBITS);
    gzip.insert(gzip.end(), member.begin(), member.end());
  }
  return gzip;
}

// `file` is a name as ReadSample takes it, `rule` a name as CreateFileEndFinder takes it.
struct Sample {
  std::string file;
  std::string rule;
};

inline const std::vector<Sample>& SamplesWithRules() {
  static const std::vector<Sample> samples = {
      {"jfif.jpg", "jpeg"},        {"exif.jpg", "jpeg"},        {"plain.jpg", "jpeg"},
      {"image.png", "png"},        {"image.mng", "png"},        {"image.gif", "gif"},
      {"image.bmp", "bmp"},        {"tiff-be.tif", "tiff"},     {"tiff-le.tif", "tiff"},
      {"canon.cr2", "tiff"},       {"olympus.orf", "tiff"},     {"panasonic.rw2", "tiff"},
      {"document.pdf", "pdf"},     {"document.ps", "pdf"},      {"archive.zip", "zip"},
      {"document.docx", "zip"},    {"document.odt", "zip"},     {"drawing.odg", "zip"},
      {"sheet.ods", "zip"},        {"slides.odp", "zip"},       {"book.epub", "zip"},
      {"program.jar", "zip"},      {"compound.doc", "ole2"},    {"tagged.mp3", "mp3"},
      {"untagged.mp3", "mp3"},     {"audio.wav", "riff"},       {"video.avi", "riff"},
      {"image.webp", "riff"},      {"audio.aiff", "aiff"},      {"document.djvu", "djvu"},
      {"audio.m4a", "isomedia"},   {"video.mp4", "isomedia"},   {"video.mov", "isomedia"},
      {"video.3gp", "isomedia"},   {"video.3g2", "isomedia"},   {"video.m4v", "isomedia"},
      {"image.heic", "isomedia"},  {"image.avif", "isomedia"},  {"canon.cr3", "isomedia"},
      {"image.jp2", "isomedia"},   {"bare.gz", "gzip"},         {"named.gz", "gzip"},
      {"archive.bz2", "bzip2"},    {"archive.xz", "xz"},        {"archive.lz", "lzip"},
      {"archive.7z", "7z"},        {"archive.cab", "cab"},      {"font.woff", "woff"},
      {"font.woff2", "woff"},      {"audio.au", "au"},          {"database.sqlite", "sqlite"},
      {"disc.iso", "iso9660"},     {"disk.vdi", "vdi"},         
      {"image.squashfs", "squashfs"}, {"image.ico", "ico"},     {"font.ttf", "sfnt"},
      {"font.otf", "sfnt"},        {"contact.vcf", "vcard"},    {"calendar.ics", "icalendar"},
      {"frames.mp3", "mp3"},       {"audio.ogg", "ogg"},        {"audio.opus", "ogg"},
      {"audio.spx", "ogg"},        {"video.ogv", "ogg"},        {"video.mkv", "matroska"},
      {"video.webm", "matroska"},  {"archive.tar", "tar"},      {"music.mid", "midi"},
      {"library.a", "ar"},         {"package.deb", "ar"},       {"module.wasm", "wasm"},
      {"video.wmv", "asf"},        {"audio.caf", "caf"},
      {"video.flv", "flv"},        {"document.rtf", "rtf"},     {"program.elf", "elf"},
      {"fujifilm.raf", "raf"},     {"fonts.ttc", "ttc"},        {"archive.lz4", "lz4"},
      {"archive.zst", "zstd"},      {"archive4.rar", "rar4"},    {"archive5.rar", "rar5"},
      {"image.fits", "fits"},      {"image.ppm", "netpbm"},     {"image.pgm", "netpbm"},
      {"image.pbm", "netpbm"},     {"untagged32k.mp3", "mp3"},  {"untagged22k.mp3", "mp3"},  {"video.mpg", "mpeg"},      {"disk.vhd", "vhd"},
      {"image.xcf", "xcf"},        {"layers.xcf", "xcf"},
      {"untagged16k.mp3", "mp3"},  {"padded24k.mp3", "mp3"},    {"mpeg25-8k.mp3", "mp3"},
      {"mpeg25-11k.mp3", "mp3"},   {"mpeg25-12k.mp3", "mp3"},   {"crc44k.mp3", "mp3"},
      {"crc24k.mp3", "mp3"},       {"crc32k.mp3", "mp3"},       {"crc16k.mp3", "mp3"},
      {"crc11k.mp3", "mp3"},       {"crc8k.mp3", "mp3"},
      // Longer streams: several blocks, chunks, streams or members.
      {"streams/blocks.bz2", "bzip2"}, {"streams/blocks.xz", "xz"}, {"streams/sha256.xz", "xz"},
      {"streams/nocheck.xz", "xz"},    {"streams/members.gz", "gzip"}, {"streams/streamed.zip", "zip"},
  };
  return samples;
}

// A file of tests/fixtures/formats, or of another fixtures folder named with it.
inline std::vector<std::uint8_t> ReadSample(const std::string& name) {
  const std::filesystem::path fixtures(SALVIX_FIXTURES_DIR);
  // A slash decides the folder: "image.png" is read from formats/image.png, "streams/blocks.xz"
  // from streams/blocks.xz.
  const bool inFolder = name.find('/') != std::string::npos;
  std::ifstream in(inFolder ? fixtures / name : fixtures / "formats" / name, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error, so callers check for
  // emptiness where it matters.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fileends
