#include "recovery/ends/RecordWalker.h"

#include <algorithm>
#include <cstring>

namespace recovery {

EndAnswer RecordWalker::Finish(EndAnswer answer) {
  done_ = true;
  last_ = answer;
  head_ = {};
  return answer;
}

bool RecordWalker::Implausible() {
  // A header's size is the whole file's: nothing to go by then.
  Finish(pos_ == 0 ? UnknownAt(checked_) : BrokenAt(pos_, checked_));
  return false;
}

bool RecordWalker::Take(const Step& step) {
  switch (step.What) {
    case Step::Kind::Need:
      if (step.Head <= have_ || step.Head > kMaxHead) break;
      need_ = step.Head;
      return true;
    case Step::Kind::Next:
    case Step::Kind::Stream: {
      // Every step moves on, so no file can make the walk loop in place.
      if (step.Skip == 0 || step.Head > kMaxHead) break;
      if (step.What == Step::Kind::Next && step.Head == 0) break;  // every visit gets a head
      // A stream begins after the head it was announced in, never inside it.
      if (step.What == Step::Kind::Stream && step.Skip < have_) break;
      if (SaturatedAdd(pos_, step.Skip) > room_) return Implausible();
      checked_ = pos_;
      if (step.Skip < have_) {
        std::memmove(head_.data(), head_.data() + step.Skip, have_ - step.Skip);
        have_ -= static_cast<std::size_t>(step.Skip);
      } else {
        have_ = 0;
      }
      pos_ = SaturatedAdd(pos_, step.Skip);
      if (pos_ == UINT64_MAX) break;
      need_ = step.Head;
      streaming_ = step.What == Step::Kind::Stream;
      return true;
    }
    case Step::Kind::EndAt:
      if (step.Skip > room_) return Implausible();
      checked_ = pos_;
      if (step.Skip < pos_) {
        Finish({EndKind::Ended, step.Skip, checked_});
        return false;
      }
      endAt_ = step.Skip;
      waitingForEnd_ = true;
      return true;
    case Step::Kind::Broken:
      Finish(BrokenAt(pos_, checked_));
      return false;
    case Step::Kind::GiveUp:
      break;
  }
  Finish(UnknownAt(checked_));
  return false;
}

std::uint64_t RecordWalker::Unneeded() const {
  if (done_) return UINT64_MAX;  // answers its last answer, whatever comes
  // The byte that reaches the end is the one that ends the file.
  if (waitingForEnd_) return endAt_ > fed_ ? endAt_ - fed_ - 1 : 0;
  // Between two Feeds the walk waits for the byte at pos_ + have_: the next
  // head byte, or where a stream or the next record begins.
  const std::uint64_t next = pos_ + have_;
  return next > fed_ ? next - fed_ : 0;
}

void RecordWalker::Skip(std::uint64_t bytes) {
  if (!done_) fed_ += bytes;
}

EndAnswer RecordWalker::Feed(std::span<const std::uint8_t> bytes) {
  if (done_) return last_;
  const std::uint64_t base = fed_;
  fed_ += bytes.size();
  for (;;) {
    if (waitingForEnd_) return fed_ >= endAt_ ? Finish({EndKind::Ended, endAt_, checked_}) : Walking();
    // A head gathered for a longer record may already hold the next one.
    if (!streaming_ && have_ >= need_) {
      if (!Take(Visit(std::span<const std::uint8_t>(head_.data(), have_), pos_))) return last_;
      continue;
    }
    // Bytes before pos_ + have_ were consumed already; later ones may lie ahead.
    const std::uint64_t from = pos_ + have_;
    if (from >= fed_) return Walking();
    std::span<const std::uint8_t> rest = bytes.subspan(static_cast<std::size_t>(from - base));
    if (streaming_) {
      const Streamed streamed = Stream(rest);
      const std::size_t used = std::min(streamed.Used, rest.size());
      pos_ += used;
      if (!streamed.Done) {
        if (used < rest.size()) return Finish(UnknownAt(checked_));  // the stream refused bytes
        continue;
      }
      streaming_ = false;
      checked_ = pos_;
      if (streamed.Then.What == Step::Kind::Next && streamed.Then.Skip == 0) {
        // The record after the stream starts right where it ended.
        need_ = streamed.Then.Head;
        if (need_ == 0 || need_ > kMaxHead) return Finish(UnknownAt(checked_));
        continue;
      }
      if (!Take(streamed.Then)) return last_;
      continue;
    }
    const std::size_t take = std::min<std::size_t>(need_ - have_, rest.size());
    if (head_.size() < need_) head_.resize(need_);
    std::memcpy(head_.data() + have_, rest.data(), take);
    have_ += take;
    if (have_ < need_) return Walking();
    if (!Take(Visit(std::span<const std::uint8_t>(head_.data(), have_), pos_))) return last_;
  }
}

}  // namespace recovery
