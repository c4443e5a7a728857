// A finder that has to decode its file (gzip, lzip) runs on a thread of its
// own, so the scan does not wait for the decoder: the scan hands it the
// file's bytes in batches and goes on. Its answers arrive later, an end
// possibly in bytes the scan has written already (the file is then cut back
// to it). The scan waits only when the decoder is more than kMaxLag bytes
// behind, or for its last answer when the file closes. The decoder answers
// Unknown while it decodes (compressed data vouches for no start inside it),
// so its lag changes no decision the scan takes on a sector.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "recovery/ends/FileEndFinders.h"

namespace recovery::ends {
namespace {

constexpr std::size_t kBatch = 16 * 1024;
constexpr std::size_t kMaxLag = 4 * 1024 * 1024;

bool Final(const EndAnswer& answer) { return answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken; }

class BackgroundEnd final : public FileEndFinder {
 public:
  explicit BackgroundEnd(std::unique_ptr<FileEndFinder> decoder) : decoder_(std::move(decoder)) {
    staging_.reserve(kBatch);
  }
  ~BackgroundEnd() override {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  // Before the first bytes, while no thread runs yet.
  void SetRoom(std::uint64_t bytes) override { decoder_->SetRoom(bytes); }

  EndAnswer Feed(std::span<const std::uint8_t> bytes) override {
    if (Final(known_)) return known_;
    staging_.insert(staging_.end(), bytes.begin(), bytes.end());
    if (staging_.size() >= kBatch) HandOff();
    if (answered_.load(std::memory_order_acquire)) {
      const std::lock_guard lock(mutex_);
      known_ = answer_;
      answered_.store(false, std::memory_order_relaxed);
    }
    return Final(known_) ? known_ : UnknownAt(known_.Checked);
  }

  std::optional<std::uint64_t> EndAtClose(std::uint64_t size) override {
    if (!staging_.empty()) HandOff();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    // The decoder has every byte and does not run now: asking it is safe.
    if (Final(answer_)) return answer_.End <= size ? std::optional<std::uint64_t>(answer_.End) : std::nullopt;
    return decoder_->EndAtClose(size);
  }

 private:
  void HandOff() {
    if (!worker_.joinable() && !inline_) {
      try {
        worker_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        inline_ = true;  // no thread to be had: decode on the scan's thread
      }
    }
    if (inline_) {
      if (!Final(answer_)) answer_ = decoder_->Feed(staging_);
      answered_.store(true, std::memory_order_relaxed);
      staging_.clear();
      return;
    }
    std::unique_lock lock(mutex_);
    // More than kMaxLag behind: the scan waits for the decoder.
    idle_.wait(lock, [this] { return queued_ < kMaxLag; });
    queued_ += staging_.size();
    queue_.push_back(std::move(staging_));
    lock.unlock();
    wake_.notify_one();
    staging_ = {};
    staging_.reserve(kBatch);
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      std::vector<std::uint8_t> batch = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      const bool ended = Final(answer_);
      lock.unlock();
      // After an end nothing more is fed; the bytes are only let go.
      const EndAnswer answer = ended ? answer_ : decoder_->Feed(batch);
      lock.lock();
      answer_ = answer;
      queued_ -= batch.size();
      busy_ = false;
      answered_.store(true, std::memory_order_release);
      idle_.notify_all();
    }
  }

  std::unique_ptr<FileEndFinder> decoder_;
  std::vector<std::uint8_t> staging_;  // the scan's bytes not handed off yet
  EndAnswer known_;                    // the last answer the scan has seen

  std::mutex mutex_;
  std::condition_variable wake_;  // the decoder waits for bytes
  std::condition_variable idle_;  // the scan waits for room, or for the decoder to finish
  std::deque<std::vector<std::uint8_t>> queue_;
  std::size_t queued_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  EndAnswer answer_;  // the decoder's last answer
  std::atomic<bool> answered_ = false;
  std::thread worker_;
  bool inline_ = false;  // the scan's thread decodes (no thread could be started)
};

}  // namespace

std::unique_ptr<FileEndFinder> InBackground(std::unique_ptr<FileEndFinder> decoder) {
  return std::make_unique<BackgroundEnd>(std::move(decoder));
}

}  // namespace recovery::ends
