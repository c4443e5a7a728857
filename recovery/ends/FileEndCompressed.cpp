// gzip and lzip: the file ends where its compressed stream ends, which only
// the decompressor can tell (ISA-L for deflate, liblzma). Members or streams
// written one after another belong to the same file. The output is thrown
// away piece by piece; the memory is the decompressor's own, bounded. The
// decoding runs on the decoding threads (FileEndBackground.cpp).

#include <lzma.h>

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "recovery/ends/DeflateStream.h"
#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/GzipHeader.h"

namespace recovery::ends {
namespace {

// The most an lzip decoder may take (a 64 MiB dictionary, as lzip -9).
constexpr std::uint64_t kLzmaMemoryLimit = 72ull << 20;

class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual bool Start() = 0;
  // Decodes from `in`; `used` tells how many bytes the stream took.
  virtual Decoded Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) = 0;
};

// A member: its header read here, then the deflate data and the trailer
// (CRC-32 and size of the output) checked by ISA-L.
class Gzip final : public Decoder {
 public:
  bool Start() override {
    header_.Reset();
    deflate_.Restart();
    return true;
  }
  Decoded Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) override {
    used = 0;
    if (!header_.Done()) {
      const GzipHeader::Read read = header_.Take(in, used);
      if (read == GzipHeader::Read::Bad) return Decoded::Error;
      if (read == GzipHeader::Read::More) return Decoded::More;
    }
    std::size_t inflated = 0;
    const Decoded decoded = deflate_.Decode(in.subspan(used), inflated, out);
    used += inflated;
    return decoded;
  }

 private:
  GzipHeader header_;
  DeflateStream deflate_{DeflateStream::Trailer::Gzip};
};

class Lzip final : public Decoder {
 public:
  ~Lzip() override { lzma_end(&stream_); }
  bool Start() override {
    lzma_end(&stream_);
    stream_ = LZMA_STREAM_INIT;
    return lzma_lzip_decoder(&stream_, kLzmaMemoryLimit, 0) == LZMA_OK;
  }
  Decoded Decode(std::span<const std::uint8_t> in, std::size_t& used, std::span<std::uint8_t> out) override {
    stream_.next_in = in.data();
    stream_.avail_in = in.size();
    for (;;) {
      stream_.next_out = out.data();
      stream_.avail_out = out.size();
      const lzma_ret ret = lzma_code(&stream_, LZMA_RUN);
      used = in.size() - stream_.avail_in;
      if (ret == LZMA_STREAM_END) return Decoded::End;
      if (ret != LZMA_OK) return Decoded::Error;  // bad data, or past the memory limit
      if (stream_.avail_in == 0) return Decoded::More;
    }
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

class CompressedEnd final : public FileEndFinder {
 public:
  CompressedEnd(std::unique_ptr<Decoder> decoder, std::string_view magic)
      : decoder_(std::move(decoder)), magic_(magic), out_(64 * 1024) {
    if (!decoder_->Start()) done_ = true;
  }

  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (done_) return last_;
    const std::uint64_t base = fed_;
    fed_ += bytes.size();
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (!decoding_) {
        // After a stream: the next one, or the file has ended.
        const std::size_t take = std::min(magic_.size() - seen_.size(), bytes.size() - i);
        seen_.insert(seen_.end(), bytes.data() + i, bytes.data() + i + take);
        i += take;
        if (std::memcmp(seen_.data(), magic_.data(), seen_.size()) != 0) return Finish(EndedAt(streamEnd_));
        if (seen_.size() < magic_.size()) break;
        if (!decoder_->Start()) return Finish(UnknownAt(streamEnd_));
        decoding_ = true;
        std::size_t used = 0;
        const Decoded first = decoder_->Decode(seen_, used, out_);
        seen_.clear();
        if (first != Decoded::More) return Finish(UnknownAt(streamEnd_));
        continue;
      }
      std::size_t used = 0;
      const Decoded decoded = decoder_->Decode(bytes.subspan(i), used, out_);
      i += used;
      if (decoded == Decoded::Error) return Finish(UnknownAt(streamEnd_));
      if (decoded == Decoded::End) {
        streamEnd_ = base + i;
        decoding_ = false;
      }
    }
    // Compressed data gives no size: nothing inside it is vouched for.
    return UnknownAt(streamEnd_);
  }

  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    // Closed while looking for a further stream: the file ended with the last one.
    if (!decoding_ && streamEnd_ > 0 && streamEnd_ <= size) return streamEnd_;
    return std::nullopt;
  }

 private:
  EndAnswer Finish(EndAnswer answer) {
    done_ = true;
    last_ = answer;
    decoder_.reset();
    out_ = {};
    return answer;
  }

  std::unique_ptr<Decoder> decoder_;
  std::string_view magic_;
  std::vector<std::uint8_t> out_;   // decoded bytes, thrown away
  std::vector<std::uint8_t> seen_;  // the next stream's first bytes, while checking them
  std::uint64_t fed_ = 0;
  std::uint64_t streamEnd_ = 0;     // after the last complete stream
  bool decoding_ = true;
  bool done_ = false;
  EndAnswer last_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeGzip() {
  // Made on the decoding thread, where its state is set up and let go.
  return InBackground(
      [] { return std::make_unique<CompressedEnd>(std::make_unique<Gzip>(), std::string_view("\x1F\x8B\x08", 3)); });
}
std::unique_ptr<FileEndFinder> MakeLzip() {
  return InBackground([] { return std::make_unique<CompressedEnd>(std::make_unique<Lzip>(), "LZIP"); });
}

}  // namespace recovery::ends
