#pragma once
// The common shape of most end finders: a file is a row of records (chunks,
// boxes, headers, members). The walker gathers the few bytes of a record's
// head, asks the format what they say, and skips the record's body without
// keeping it, so a finder holds one head at a time whatever the file's size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "recovery/ends/FileEndFinder.h"

namespace recovery {

class RecordWalker : public FileEndFinder {
 public:
  EndAnswer Feed(std::span<const std::uint8_t> bytes) final;
  // A record whose length runs past the drive's end is not this file's.
  void SetRoom(std::uint64_t bytes) final { room_ = bytes; }
  // The bytes before the next one the walk reads: the rest of a record's
  // body, or all but the last byte up to an announced end.
  [[nodiscard]] std::uint64_t Unneeded() const final;
  void Skip(std::uint64_t bytes) final;

 protected:
  // Heads longer than this make the walker give up (the file is kept whole).
  static constexpr std::size_t kMaxHead = 256 * 1024;

  struct Step {
    enum class Kind { Need, Next, EndAt, Stream, Broken, GiveUp };
    Kind What = Kind::GiveUp;
    std::uint64_t Skip = 0;  // Next, Stream: bytes from this record's start; EndAt: the file size
    std::size_t Head = 0;    // Need, Next: head bytes to gather
  };
  // More bytes of this same record's head (more than already given).
  static Step Need(std::size_t head) { return {Step::Kind::Need, 0, head}; }
  // This record is valid; the next one starts `skip` bytes after its start.
  static Step Next(std::uint64_t skip, std::size_t head) { return {Step::Kind::Next, skip, head}; }
  // The file ends at byte `size` (possibly still ahead: the walker waits for it).
  static Step EndAt(std::uint64_t size) { return {Step::Kind::EndAt, size, 0}; }
  // This record is valid; from `skip` bytes on, every byte goes to Stream().
  static Step StreamFrom(std::uint64_t skip) { return {Step::Kind::Stream, skip, 0}; }
  // The data at this record's start no longer fits the format.
  static Step Broken() { return {Step::Kind::Broken, 0, 0}; }
  // Cannot tell: the file keeps every byte.
  static Step GiveUp() { return {Step::Kind::GiveUp, 0, 0}; }

  explicit RecordWalker(std::size_t firstHead) : need_(firstHead) {}

  // The head of the record that starts at byte `at`: at least the bytes last
  // asked for.
  virtual Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) = 0;

  struct Streamed {
    std::size_t Used = 0;  // bytes of the piece that belong to the stream
    bool Done = false;     // the stream ended after them; Then says what follows
    // When Done: the step taken from the stream's end; Next(0, head) reads
    // the record that starts right there.
    Step Then;
  };
  // Bytes of a streamed region (compressed data whose size is not given).
  virtual Streamed Stream(std::span<const std::uint8_t> bytes) {
    (void)bytes;
    return {0, true, GiveUp()};
  }

  // While walking, the walker answers Inside (sure) or, after SetSure(false),
  // Unknown: for formats whose records do not prove the bytes between them.
  void SetSure(bool sure) { sure_ = sure; }
  std::uint64_t Fed() const { return fed_; }
  // Bytes from the file's start to the drive's end.
  std::uint64_t Room() const { return room_; }

 private:
  EndAnswer Walking() const { return sure_ ? InsideAt(checked_) : UnknownAt(checked_); }
  EndAnswer Finish(EndAnswer answer);
  // Applies a step taken for the record at pos_; false when the walk ended.
  bool Take(const Step& step);
  // The record at pos_ gives a length past the drive's end; false.
  bool Implausible();

  std::vector<std::uint8_t> head_;
  std::uint64_t pos_ = 0;      // start of the current record
  std::size_t have_ = 0;       // head bytes gathered from pos_
  std::size_t need_;           // head bytes wanted
  std::uint64_t fed_ = 0;      // bytes fed so far
  std::uint64_t checked_ = 0;  // start of the last record found valid
  std::uint64_t endAt_ = 0;    // when waiting: the announced size
  std::uint64_t room_ = UINT64_MAX;  // bytes from the file's start to the drive's end
  bool waitingForEnd_ = false;
  bool streaming_ = false;
  bool sure_ = true;
  bool done_ = false;
  EndAnswer last_;
};

// Little- and big-endian reads from a head the walker has gathered.
inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | std::uint64_t{Le32(p + 4)} << 32; }
inline std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline std::uint64_t Be64(const std::uint8_t* p) { return std::uint64_t{Be32(p)} << 32 | Be32(p + 4); }

// a + b, or UINT64_MAX when it would overflow (offsets from hostile files).
inline std::uint64_t SaturatedAdd(std::uint64_t a, std::uint64_t b) {
  return a + b < a ? UINT64_MAX : a + b;
}

}  // namespace recovery
