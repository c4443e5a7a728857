// A finder that has to decode its file (gzip, lzip) runs on the decoding
// threads (DecoderThreads), so the scan does not wait for the decoder: the
// scan hands it the file's bytes in batches and goes on. Its answers arrive
// later, an end possibly in bytes the scan has written already (the file is
// then cut back to it). The scan waits only when the decoder is too far
// behind, or for its last answer when it closes the file and asks for it
// (EndAtClose; EndReady tells whether that would wait). The decoder answers
// Unknown while it decodes (compressed data vouches for no start inside it),
// so its lag changes no decision the scan takes on a sector.

#include <vector>

#include "recovery/ends/DecoderThreads.h"
#include "recovery/ends/FileEndFinders.h"

namespace recovery::ends {
namespace {

constexpr std::size_t kBatch = 64 * 1024;

bool Final(const EndAnswer& answer) { return answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken; }

class BackgroundEnd final : public FileEndFinder {
 public:
  BackgroundEnd(DecoderThreads::Stream::MakeDecoder make, DecoderThreads& threads)
      : threads_(threads), stream_(std::make_shared<DecoderThreads::Stream>(std::move(make))) {}
  ~BackgroundEnd() override { threads_.Drop(stream_); }

  // Before the first bytes, while no thread has the decoder.
  void SetRoom(std::uint64_t bytes) override { stream_->SetRoom(bytes); }

  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (Final(known_)) return known_;
    Gather(bytes);
    if (Staged() >= kBatch) {
      HandOff();
      known_ = inline_ ? inlineAnswer_ : threads_.Latest(stream_);
    }
    return Final(known_) ? known_ : UnknownAt(known_.Checked);
  }

  // Until the batch is full nothing is handed off, so no answer changes.
  [[nodiscard]] std::uint64_t Gathers() const override {
    return Final(known_) || Staged() >= kBatch ? 0 : kBatch - Staged() - 1;
  }
  void Gather(std::span<const std::uint8_t> bytes) override {
    if (fromDrive_) {
      staged_ += bytes.size();  // read again there by the decoding thread: no copy here
      return;
    }
    if (staging_.capacity() == 0) staging_ = threads_.Spare(kBatch);
    staging_.insert(staging_.end(), bytes.begin(), bytes.end());
  }

  void ReadsFromDrive(DriveRead read, std::uint64_t at) override {
    DecoderThreads::SetReader(*stream_, std::move(read));
    fromDrive_ = true;
    next_ = at;
  }

  bool EndReady(std::uint64_t size, const Cut& cut) override {
    if (fromDrive_ && !inline_ && staged_ > 0 && threads_.QueueFromDrive(stream_, next_, staged_, size, cut)) {
      cut_ = cut;  // the last bytes and the close handed over at once
      Handed();
      return threads_.Done(stream_);
    }
    if (Staged() > 0) HandOff();
    if (inline_) return true;
    cut_ = cut;
    threads_.Close(stream_, size, cut);
    return threads_.Done(stream_);
  }

  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    if (Staged() > 0) HandOff();
    if (inline_) return DecoderThreads::EndFrom(*stream_, inlineAnswer_, size);
    threads_.Close(stream_, size);
    const EndAnswer answer = threads_.WaitDone(stream_);
    if (const auto end = threads_.EndAtClose(stream_, size)) return *end;
    // No thread worked it out: the decoder has every byte and no thread
    // runs it now, so asking it here is safe; the cut promised is made here.
    const std::optional<std::uint64_t> end = DecoderThreads::EndFrom(*stream_, answer, size);
    if (end && *end < size && cut_) cut_(*end);
    return end;
  }

 private:
  [[nodiscard]] std::size_t Staged() const { return fromDrive_ ? staged_ : staging_.size(); }

  void HandOff() {
    if (!inline_) {
      const bool queued =
          fromDrive_ ? threads_.QueueFromDrive(stream_, next_, staged_) : threads_.Queue(stream_, staging_);
      if (queued) {
        Handed();
        return;
      }
      inline_ = true;  // no thread to be had: decoded on the scan's thread
    }
    if (!Final(inlineAnswer_)) {
      inlineAnswer_ = fromDrive_ ? stream_->FeedFromDrive(next_, staged_, inlineAnswer_, staging_)
                                 : stream_->Decoder().Feed(staging_);
    }
    Handed();
  }
  void Handed() {
    next_ += staged_;
    staged_ = 0;
    staging_.clear();  // given a buffer again by the next Feed, if one comes
  }

  DecoderThreads& threads_;
  std::shared_ptr<DecoderThreads::Stream> stream_;
  std::vector<std::uint8_t> staging_;  // the scan's bytes not handed off yet
  EndAnswer known_;                    // the last answer the scan has seen
  bool fromDrive_ = false;  // the decoding thread reads the bytes from the drive
  std::uint64_t next_ = 0;  // where the bytes not yet handed off begin on it
  std::size_t staged_ = 0;  // how many of them there are
  bool inline_ = false;
  EndAnswer inlineAnswer_;
  Cut cut_;  // given when the file closed
};

}  // namespace

std::unique_ptr<FileEndFinder> InBackground(std::unique_ptr<FileEndFinder> decoder) {
  return InBackground(std::move(decoder), DecoderThreads::Shared());
}

std::unique_ptr<FileEndFinder> InBackground(std::unique_ptr<FileEndFinder> decoder, DecoderThreads& threads) {
  auto made = std::make_shared<std::unique_ptr<FileEndFinder>>(std::move(decoder));
  return InBackground([made] { return std::move(*made); }, threads);
}

std::unique_ptr<FileEndFinder> InBackground(std::function<std::unique_ptr<FileEndFinder>()> makeDecoder) {
  return InBackground(std::move(makeDecoder), DecoderThreads::Shared());
}

std::unique_ptr<FileEndFinder> InBackground(std::function<std::unique_ptr<FileEndFinder>()> makeDecoder,
                                            DecoderThreads& threads) {
  return std::make_unique<BackgroundEnd>(std::move(makeDecoder), threads);
}

}  // namespace recovery::ends
