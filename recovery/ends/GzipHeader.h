#pragma once
// A gzip member's header, read in pieces of any size: the fixed ten bytes,
// then the extra field, file name, comment and header CRC its flags announce.
// The header has no length of its own, so it is parsed rather than skipped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace recovery::ends {

class GzipHeader {
 public:
  enum class Read { More, Done, Bad };

  // Reads the header's next bytes from `in`; `used` tells how many belong to
  // it (all of `in` while More). Bad: not a deflate member's header (another
  // magic or method, reserved flags set, a wrong header CRC).
  Read Take(std::span<const std::uint8_t> in, std::size_t& used);
  [[nodiscard]] bool Done() const { return part_ == Part::Done; }
  void Reset() { *this = GzipHeader(); }

 private:
  // In the order they follow one another; all but Fixed and Done optional.
  enum class Part { Fixed, ExtraLength, Extra, Name, Comment, Crc, Done };

  bool TakePart(std::span<const std::uint8_t> rest, std::size_t& took);
  bool FieldRead();
  [[nodiscard]] Part After(Part part) const;
  void Begin(Part part);

  Part part_ = Part::Fixed;
  std::uint8_t flags_ = 0;
  std::array<std::uint8_t, 10> field_{};  // the fixed bytes, or a 2-byte field, as they come
  std::size_t want_ = 10;                 // of field_
  std::size_t have_ = 0;
  std::uint32_t extraLeft_ = 0;
  std::uint32_t crc_ = 0;  // CRC-32 of the header's bytes before its own CRC
};

}  // namespace recovery::ends
