// GIMP's XCF: a header with the image's properties and the pointers to its
// layers and channels; a layer points to the hierarchy of its pixels and to
// its mask (a channel), a hierarchy to its levels, the first level to its
// tiles. The writer puts everything a pointer names after the pointer, so
// the walk meets the structures in file order, keeping the pointers still
// ahead in a queue, and the file ends after the farthest structure. Tiles
// are walked too (their RLE packets, or their zlib stream), so each one is
// checked to fill its tile exactly.

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <vector>

#include "recovery/ends/FileEndFinders.h"
#include "recovery/ends/RecordWalker.h"

namespace recovery::ends {
namespace {

constexpr std::uint32_t kTile = 64;            // tiles are 64 x 64 pixels, less at the edges
constexpr std::uint32_t kMaxSide = 524288;     // the largest picture side GIMP makes
constexpr std::uint32_t kMaxPropertyType = 255;
constexpr std::uint32_t kMaxName = 64 * 1024;
constexpr std::size_t kMaxPending = 1u << 17;  // pointers still ahead: bounded memory
// Versions whose layout is known here; later ones are kept whole.
constexpr int kLastKnownVersion = 13;

enum class Compression : std::uint8_t { None = 0, Rle = 1, Zlib = 2 };

// What a pointer names.
enum class Part : std::uint8_t { Layer, Channel, Hierarchy, Level, DummyLevel, Tile };

struct Pending {
  Part What;
  std::uint32_t Width = 0;   // of the layer, channel or tile the part belongs to
  std::uint32_t Height = 0;
  std::uint32_t Bpp = 0;     // bytes per pixel (hierarchy, levels, tiles)
};

std::uint32_t Tiles(std::uint32_t side) { return (side + kTile - 1) / kTile; }

// The bytes of one tile's RLE data: per byte of a pixel, one plane of packets
// (a run of one repeated byte, or literal bytes) that fill exactly the tile.
class RlePlanes {
 public:
  void Start(std::uint32_t planeBytes, std::uint32_t planes) {
    plane_ = left_ = planeBytes;
    planes_ = planes;
    have_ = 0;
    literal_ = 0;
  }
  enum class Result { More, Done, Bad };
  // Takes bytes from `bytes`; `used` tells how many.
  Result Eat(std::span<const std::uint8_t> bytes, std::size_t& used) {
    used = 0;
    while (used < bytes.size()) {
      if (literal_ > 0) {
        const std::size_t take = std::min<std::size_t>(literal_, bytes.size() - used);
        literal_ -= static_cast<std::uint32_t>(take);
        used += take;
        if (literal_ == 0 && planes_ == 0) return Result::Done;
        continue;
      }
      head_[have_++] = bytes[used++];
      const std::uint8_t op = head_[0];
      const std::size_t need = op <= 126 ? 2 : op == 127 ? 4 : op == 128 ? 3 : 1;
      if (have_ < need) continue;
      have_ = 0;
      std::uint32_t count = 0;
      if (op <= 126) {
        count = op + 1u;
      } else if (op == 127 || op == 128) {
        count = static_cast<std::uint32_t>(head_[1]) << 8 | head_[2];
        if (op == 128) literal_ = count;
      } else {
        count = 256u - op;
        literal_ = count;
      }
      // A packet runs within its plane.
      if (count == 0 || count > left_) return Result::Bad;
      left_ -= count;
      if (left_ == 0) {
        --planes_;
        left_ = plane_;
        if (planes_ == 0 && literal_ == 0) return Result::Done;
      }
    }
    return Result::More;
  }

 private:
  std::uint32_t plane_ = 0;
  std::uint32_t left_ = 0;
  std::uint32_t planes_ = 0;
  std::uint32_t literal_ = 0;
  std::uint8_t head_[4]{};
  std::size_t have_ = 0;
};

class XcfEnd final : public RecordWalker {
 public:
  XcfEnd() : RecordWalker(14) {}
  ~XcfEnd() override {
    if (inflating_) inflateEnd(&zlib_);
  }

 protected:
  Step Visit(std::span<const std::uint8_t> head, std::uint64_t at) override {
    recordAt_ = at;
    switch (part_) {
      case Reading::Header: return Header(head);
      case Reading::Property: return Property(head);
      case Reading::Pointer: return Pointer(head, at);
      case Reading::LayerHead: return ItemHead(head, true);
      case Reading::ChannelHead: return ItemHead(head, false);
      case Reading::ItemLinks: return ItemLinks(head, at);
      case Reading::Hierarchy: return Hierarchy(head);
      case Reading::Level: return Level(head);
      case Reading::DummyLevel: return DummyLevel(head, at);
      case Reading::Tile: return Tile(head, at);
    }
    return GiveUp();
  }

  Streamed Stream(std::span<const std::uint8_t> bytes) override {
    std::size_t used = 0;
    if (compression_ == Compression::Rle) {
      const RlePlanes::Result result = rle_.Eat(bytes, used);
      if (result == RlePlanes::Result::Bad) return {used, true, Broken()};
      if (result == RlePlanes::Result::More) return {used, false, {}};
      return {used, true, AfterStream(Fed() - bytes.size() + used)};
    }
    zlib_.next_in = const_cast<Bytef*>(bytes.data());
    zlib_.avail_in = static_cast<uInt>(bytes.size());
    while (zlib_.avail_in > 0) {
      zlib_.next_out = scratch_.data();
      zlib_.avail_out = static_cast<uInt>(scratch_.size());
      const int status = inflate(&zlib_, Z_NO_FLUSH);
      inflated_ += scratch_.size() - zlib_.avail_out;
      used = bytes.size() - zlib_.avail_in;
      // A tile never holds more than its own pixels.
      if (inflated_ > tileBytes_) return {used, true, Broken()};
      if (status == Z_STREAM_END) {
        if (inflated_ != tileBytes_) return {used, true, Broken()};
        return {used, true, AfterStream(Fed() - bytes.size() + used)};
      }
      if (status != Z_OK) return {used, true, Broken()};
    }
    return {bytes.size(), false, {}};
  }

 private:
  // What the record at the walk's position is.
  enum class Reading : std::uint8_t {
    Header, Property, Pointer, LayerHead, ChannelHead, ItemLinks, Hierarchy, Level, DummyLevel, Tile
  };
  // Whose properties, or which list of pointers, is being read.
  enum class Owner : std::uint8_t { Image, Layer, Channel };
  enum class List : std::uint8_t { Layers, Channels, Levels, Tiles };

  std::uint64_t Offset(const std::uint8_t* p) const { return wide_ ? Be64(p) : Be32(p); }
  std::size_t PointerSize() const { return wide_ ? 8 : 4; }

  Step Header(std::span<const std::uint8_t> head) {
    const std::uint8_t* h = head.data();
    if (std::memcmp(h, "gimp xcf ", 9) != 0 || h[13] != 0) return GiveUp();
    if (std::memcmp(h + 9, "file", 4) == 0) {
      version_ = 0;
    } else if (h[9] == 'v' && std::isdigit(h[10]) && std::isdigit(h[11]) && std::isdigit(h[12])) {
      version_ = (h[10] - '0') * 100 + (h[11] - '0') * 10 + (h[12] - '0');
    } else {
      return GiveUp();
    }
    if (version_ > kLastKnownVersion) return GiveUp();
    wide_ = version_ >= 11;
    const std::size_t size = version_ >= 4 ? 30 : 26;
    if (head.size() < size) return Need(size);
    width_ = Be32(h + 14);
    height_ = Be32(h + 18);
    if (width_ == 0 || height_ == 0 || width_ > kMaxSide || height_ > kMaxSide || Be32(h + 22) > 2) return GiveUp();
    ReadProperties(Owner::Image);
    return Next(size, 8);
  }

  void ReadProperties(Owner owner) {
    owner_ = owner;
    part_ = Reading::Property;
  }
  void ReadPointers(List list) {
    list_ = list;
    listIndex_ = 0;
    part_ = Reading::Pointer;
  }

  Step Property(std::span<const std::uint8_t> head) {
    const std::uint32_t type = Be32(head.data());
    const std::uint32_t length = Be32(head.data() + 4);
    if (type > kMaxPropertyType) return Broken();
    if (type == 0) {
      if (length != 0) return Broken();
      switch (owner_) {
        case Owner::Image: ReadPointers(List::Layers); return Next(8, PointerSize());
        case Owner::Layer: part_ = Reading::ItemLinks; return Next(8, 2 * PointerSize());
        case Owner::Channel: part_ = Reading::ItemLinks; return Next(8, PointerSize());
      }
    }
    constexpr std::uint32_t kCompression = 17;
    if (type == kCompression && owner_ == Owner::Image) {
      if (length != 1) return Broken();
      if (head.size() < 9) return Need(9);
      if (head[8] > 2) return GiveUp();  // fractal: never written
      compression_ = static_cast<Compression>(head[8]);
    }
    return Next(8ull + length, 8);
  }

  Step Pointer(std::span<const std::uint8_t> head, std::uint64_t at) {
    const std::uint64_t target = Offset(head.data());
    const std::size_t size = PointerSize();
    if (target == 0) return EndOfList(at + size);
    if (target <= at || target >= Room()) return Broken();
    Pending item;
    switch (list_) {
      case List::Layers: item = {Part::Layer}; break;
      case List::Channels: item = {Part::Channel}; break;
      case List::Levels:
        item = {listIndex_ == 0 ? Part::Level : Part::DummyLevel, itemWidth_, itemHeight_, bpp_};
        break;
      case List::Tiles: {
        const std::uint32_t across = Tiles(itemWidth_);
        if (listIndex_ >= across * Tiles(itemHeight_)) return Broken();
        const std::uint32_t column = listIndex_ % across;
        const std::uint32_t row = listIndex_ / across;
        item = {Part::Tile, std::min(kTile, itemWidth_ - column * kTile), std::min(kTile, itemHeight_ - row * kTile),
                bpp_};
        break;
      }
    }
    if (!Queue(target, item)) return pending_.size() >= kMaxPending ? GiveUp() : Broken();
    ++listIndex_;
    return Next(size, size);
  }

  // A list's closing zero pointer ends at `end`.
  Step EndOfList(std::uint64_t end) {
    switch (list_) {
      case List::Layers:
        ReadPointers(List::Channels);
        return Next(PointerSize(), PointerSize());
      case List::Tiles:
        // The first level has a pointer for every tile.
        if (listIndex_ != Tiles(itemWidth_) * Tiles(itemHeight_)) return Broken();
        break;
      case List::Levels:
        if (listIndex_ == 0) return Broken();
        break;
      case List::Channels:
        break;
    }
    return Finished(end);
  }

  bool Queue(std::uint64_t at, const Pending& item) {
    if (pending_.size() >= kMaxPending) return false;
    return pending_.emplace(at, item).second;  // two parts at one place: not this format
  }

  Step ItemHead(std::span<const std::uint8_t> head, bool layer) {
    const std::size_t fixed = layer ? 16 : 12;
    if (head.size() < fixed) return Need(fixed);
    const std::uint8_t* h = head.data();
    const std::uint32_t width = Be32(h);
    const std::uint32_t height = Be32(h + 4);
    const std::uint32_t name = Be32(h + fixed - 4);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || name > kMaxName) return Broken();
    if (layer && Be32(h + 8) > 5) return Broken();  // RGB, grey or indexed, with or without alpha
    if (head.size() < fixed + name) return Need(fixed + name);
    if (name > 0 && h[fixed + name - 1] != 0) return Broken();  // names end with a NUL
    itemWidth_ = width;
    itemHeight_ = height;
    layerLinks_ = layer;
    ReadProperties(layer ? Owner::Layer : Owner::Channel);
    return Next(fixed + name, 8);
  }

  // After a layer's properties: its hierarchy and its mask; after a
  // channel's: its hierarchy.
  Step ItemLinks(std::span<const std::uint8_t> head, std::uint64_t at) {
    const std::uint64_t hierarchy = Offset(head.data());
    const std::uint64_t mask = layerLinks_ ? Offset(head.data() + PointerSize()) : 0;
    const std::uint64_t end = at + head.size();
    if (hierarchy < end || hierarchy >= Room() || (mask != 0 && (mask < end || mask >= Room()))) return Broken();
    if (!Queue(hierarchy, {Part::Hierarchy, itemWidth_, itemHeight_})) return Broken();
    if (mask != 0 && !Queue(mask, {Part::Channel})) return Broken();
    return Finished(end);
  }

  Step Hierarchy(std::span<const std::uint8_t> head) {
    const std::uint8_t* h = head.data();
    const std::uint32_t bpp = Be32(h + 8);
    if (Be32(h) != itemWidth_ || Be32(h + 4) != itemHeight_ || bpp == 0 || bpp > 32) return Broken();
    bpp_ = bpp;
    ReadPointers(List::Levels);
    return Next(12, PointerSize());
  }

  Step Level(std::span<const std::uint8_t> head) {
    if (Be32(head.data()) != itemWidth_ || Be32(head.data() + 4) != itemHeight_) return Broken();
    ReadPointers(List::Tiles);
    return Next(8, PointerSize());
  }

  // Levels past the first hold no tiles: their size, then a 32-bit zero.
  Step DummyLevel(std::span<const std::uint8_t> head, std::uint64_t at) {
    const std::uint8_t* h = head.data();
    if (Be32(h) > itemWidth_ || Be32(h + 4) > itemHeight_ || Be32(h + 8) != 0) return Broken();
    return Finished(at + 12);
  }

  Step Tile(std::span<const std::uint8_t> head, std::uint64_t at) {
    tileBytes_ = std::uint64_t{itemWidth_} * itemHeight_ * bpp_;
    switch (compression_) {
      case Compression::None: return Finished(at + tileBytes_);
      case Compression::Rle: {
        rle_.Start(itemWidth_ * itemHeight_, bpp_);
        std::size_t used = 0;
        const RlePlanes::Result result = rle_.Eat(head.first(1), used);
        if (result == RlePlanes::Result::Bad) return Broken();
        if (result == RlePlanes::Result::Done) return Finished(at + 1);
        return StreamFrom(1);
      }
      case Compression::Zlib: {
        if (head.size() < 2) return Need(2);
        if ((head[0] & 0x0F) != 8 || (head[0] << 8 | head[1]) % 31 != 0) return Broken();
        if (!inflating_) {
          if (inflateInit(&zlib_) != Z_OK) return GiveUp();
          inflating_ = true;
          scratch_.resize(32 * 1024);
        } else if (inflateReset(&zlib_) != Z_OK) {
          return GiveUp();
        }
        inflated_ = 0;
        zlib_.next_in = const_cast<Bytef*>(head.data());
        zlib_.avail_in = 2;
        zlib_.next_out = scratch_.data();
        zlib_.avail_out = static_cast<uInt>(scratch_.size());
        if (inflate(&zlib_, Z_NO_FLUSH) != Z_OK) return Broken();
        return StreamFrom(2);
      }
    }
    return GiveUp();
  }

  // A tile's stream ended at `end`: the walker measures the next step from there.
  Step AfterStream(std::uint64_t end) {
    recordAt_ = end;
    return Finished(end);
  }

  // The part being read ends at `end`: on to the nearest part a pointer
  // names (measured from recordAt_), or the file's end.
  Step Finished(std::uint64_t end) {
    farthest_ = std::max(farthest_, end);
    if (pending_.empty()) return EndAt(farthest_);
    const auto next = pending_.begin();
    const std::uint64_t at = next->first;
    const Pending item = next->second;
    pending_.erase(next);
    if (at < end) return Broken();  // a part overlapping another
    itemWidth_ = item.Width;
    itemHeight_ = item.Height;
    bpp_ = item.Bpp;
    std::size_t head = 1;
    switch (item.What) {
      case Part::Layer: part_ = Reading::LayerHead; head = 16; break;
      case Part::Channel: part_ = Reading::ChannelHead; head = 12; break;
      case Part::Hierarchy: part_ = Reading::Hierarchy; head = 12; break;
      case Part::Level: part_ = Reading::Level; head = 8; break;
      case Part::DummyLevel: part_ = Reading::DummyLevel; head = 12; break;
      case Part::Tile: part_ = Reading::Tile; head = compression_ == Compression::Zlib ? 2 : 1; break;
    }
    return Next(at - recordAt_, head);
  }

  Reading part_ = Reading::Header;
  Owner owner_ = Owner::Image;
  List list_ = List::Layers;
  std::uint32_t listIndex_ = 0;
  int version_ = 0;
  bool wide_ = false;  // 64-bit pointers
  Compression compression_ = Compression::None;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t itemWidth_ = 0;   // of the layer, channel or tile being read
  std::uint32_t itemHeight_ = 0;
  std::uint32_t bpp_ = 0;
  bool layerLinks_ = false;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t farthest_ = 0;
  std::uint64_t recordAt_ = 0;  // where the record read last, or the last stream's end, is
  std::uint64_t tileBytes_ = 0;
  RlePlanes rle_;
  z_stream zlib_{};
  bool inflating_ = false;
  std::uint64_t inflated_ = 0;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeXcf() { return std::make_unique<XcfEnd>(); }

}  // namespace recovery::ends
