// RTF: text whose outermost group closes the document; groups are counted
// by their braces, escaped braces and backslashes aside. RTF is 7-bit text:
// any other byte is not part of it. Embedded binary (\bin) cannot be told.

#include <cstring>

#include "recovery/ends/FileEndFinders.h"

namespace recovery::ends {
namespace {

class RtfEnd final : public FileEndFinder {
 public:
  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (done_) return last_;
    for (std::uint8_t byte : bytes) {
      const std::uint64_t at = position_++;
      if (closed_) {
        // The line end after the closing brace belongs to the file.
        if (byte == '\n') return Finish(EndedAt(at + 1));
        if (byte == '\r' && !sawCr_) {
          sawCr_ = true;
          closedAt_ = at + 1;
          continue;
        }
        return Finish(EndedAt(at));
      }
      if (byte >= 0x80 || (byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t')) {
        return Finish(BrokenAt(at, 0));
      }
      if (escaped_) {
        escaped_ = false;
        word_ = byte == 'b' ? 1 : 0;
        continue;
      }
      // "\bin" starts binary data the braces cannot count through.
      if (word_ > 0) {
        word_ = (word_ == 1 && byte == 'i') ? 2 : (word_ == 2 && byte == 'n') ? 3 : 0;
        if (word_ == 3) return Finish(UnknownAt(0));
      }
      if (byte == '\\') {
        escaped_ = true;
      } else if (byte == '{') {
        ++depth_;
      } else if (byte == '}') {
        if (depth_ == 0) return Finish(BrokenAt(at, 0));
        closed_ = --depth_ == 0;
        closedAt_ = at + 1;
      }
    }
    return UnknownAt(0);
  }

  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    if (closed_ && !done_ && closedAt_ <= size) return closedAt_;
    return std::nullopt;
  }

 private:
  EndAnswer Finish(EndAnswer answer) {
    done_ = true;
    last_ = answer;
    return answer;
  }

  std::uint64_t position_ = 0;
  std::uint64_t depth_ = 0;
  int word_ = 0;
  bool escaped_ = false;
  bool closed_ = false;  // the outermost group has closed; a line end may follow
  bool sawCr_ = false;
  std::uint64_t closedAt_ = 0;
  bool done_ = false;
  EndAnswer last_;
};

}  // namespace

std::unique_ptr<FileEndFinder> MakeRtf() { return std::make_unique<RtfEnd>(); }

}  // namespace recovery::ends
