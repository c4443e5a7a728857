/*
 * Reads a gzip member header from input split at any byte, keeping its progress in the object
 * between calls. Take hands the unread bytes to TakePart, which consumes what the current part can
 * use and adds it to the running CRC. When a part is complete, After picks the next one from the
 * flags and Begin makes it current.
 */
#include "recovery/ends/GzipHeader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace recovery::ends {
namespace {

constexpr std::uint8_t kHeaderCrc = 0x02;
constexpr std::uint8_t kExtra = 0x04;
constexpr std::uint8_t kName = 0x08;
constexpr std::uint8_t kComment = 0x10;
constexpr std::uint8_t kReserved = 0xE0;
constexpr std::uint8_t kDeflate = 8;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

GzipHeader::Read GzipHeader::Take(std::span<const std::uint8_t> in, std::size_t& used) {
  used = 0;
  while (part_ != Part::Done) {
    // Checked after the loop's Done test, so a header ending exactly with the input gives Done,
    // not More.
    if (used == in.size()) return Read::More;
    std::size_t took = 0;
    if (!TakePart(in.subspan(used), took)) return Read::Bad;
    used += took;
  }
  return Read::Done;
}

bool GzipHeader::TakePart(std::span<const std::uint8_t> rest, std::size_t& took) {
  // Kept because Begin may change part_ before the CRC update below, which must go by the part
  // these bytes came from.
  const Part part = part_;
  bool fits = true;
  if (part == Part::Extra) {
    took = std::min<std::size_t>(rest.size(), extraLeft_);
    extraLeft_ -= static_cast<std::uint32_t>(took);
    if (extraLeft_ == 0) Begin(After(Part::Extra));
  } else if (part == Part::Name || part == Part::Comment) {
    const void* zero = std::memchr(rest.data(), 0, rest.size());
    // The terminating zero counts too: "ab" takes 3 bytes.
    took = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - rest.data()) + 1 : rest.size();
    if (zero) Begin(After(part));
  } else {
    took = std::min(rest.size(), want_ - have_);
    std::memcpy(field_.data() + have_, rest.data(), took);
    have_ += took;
    if (have_ == want_) fits = FieldRead();
  }
  if (part != Part::Crc) crc_ = static_cast<std::uint32_t>(crc32(crc_, rest.data(), static_cast<uInt>(took)));
  return fits;
}

bool GzipHeader::FieldRead() {
  switch (part_) {
    case Part::Fixed:
      if (field_[0] != 0x1F || field_[1] != 0x8B || field_[2] != kDeflate || (field_[3] & kReserved) != 0) {
        return false;
      }
      flags_ = field_[3];
      Begin(After(Part::Fixed));
      return true;
    case Part::ExtraLength:
      extraLeft_ = Le16(field_.data());
      // An empty extra field is passed over here; entering Extra would make Take want another byte
      // first.
      Begin(extraLeft_ > 0 ? Part::Extra : After(Part::Extra));
      return true;
    case Part::Crc:
      if (Le16(field_.data()) != (crc_ & 0xFFFF)) return false;
      Begin(Part::Done);
      return true;
    default:
      return false;
  }
}

// Each case falls through to later parts: with flags 0x18, Fixed leads to Name, Name to Comment,
// Comment to Done.
GzipHeader::Part GzipHeader::After(Part part) const {
  switch (part) {
    case Part::Fixed:
      if (flags_ & kExtra) return Part::ExtraLength;
      [[fallthrough]];
    case Part::ExtraLength:
    case Part::Extra:
      if (flags_ & kName) return Part::Name;
      [[fallthrough]];
    case Part::Name:
      if (flags_ & kComment) return Part::Comment;
      [[fallthrough]];
    case Part::Comment:
      if (flags_ & kHeaderCrc) return Part::Crc;
      [[fallthrough]];
    default:
      return Part::Done;
  }
}

void GzipHeader::Begin(Part part) {
  part_ = part;
  have_ = 0;
  want_ = part == Part::Fixed ? 10 : 2;  // used by Fixed, ExtraLength and Crc only
}

}  // namespace recovery::ends
