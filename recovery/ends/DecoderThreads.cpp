#include "recovery/ends/DecoderThreads.h"

#include <algorithm>
#include <system_error>

#include "platform/Utils.h"
#include "recovery/BriefLook.h"

namespace recovery::ends {
namespace {

// Buffers kept for reuse: a new one costs the scan's thread its page faults.
constexpr std::size_t kMostSpare = 32;

}  // namespace

DecoderThreads& DecoderThreads::Shared() {
  static DecoderThreads threads(std::clamp<std::size_t>(UsableCores(), 2, 9) - 1);
  return threads;
}

DecoderThreads::DecoderThreads(std::size_t most) : most_(most) {}

DecoderThreads::~DecoderThreads() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t DecoderThreads::ThreadsStarted() {
  const std::lock_guard lock(mutex_);
  return threads_.size();
}

bool DecoderThreads::EnsureThread() {
  // An idle thread is left for the next ready stream.
  if (idle_ > readyStreams_.size() || threads_.size() >= most_) return !threads_.empty();
  try {
    threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The threads that run take the stream in turn; with none, the caller decodes.
  }
  return !threads_.empty();
}

bool DecoderThreads::Queue(const std::shared_ptr<Stream>& stream, std::vector<std::uint8_t>& bytes) {
  std::unique_lock lock(mutex_);
  if (threads_.empty() && !EnsureThread()) return false;
  progress_.wait(lock, [&] { return stream->queued_ < kMaxLagPerFile && queued_ < kMaxQueued; });
  stream->queued_ += bytes.size();
  queued_ += bytes.size();
  stream->queue_.push_back(std::move(bytes));
  if (!stream->scheduled_) {
    stream->scheduled_ = true;
    (void)EnsureThread();  // the more files in hand, the more threads, up to the most
    readyStreams_.push_back(stream);
    readyCount_.store(readyStreams_.size(), std::memory_order_release);
    lock.unlock();
    ready_.notify_one();
  }
  return true;
}

std::vector<std::uint8_t> DecoderThreads::Spare(std::size_t room) {
  std::vector<std::uint8_t> buffer;
  {
    const std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  buffer.reserve(room);
  return buffer;
}

bool DecoderThreads::Done(const std::shared_ptr<Stream>& stream) {
  const std::lock_guard lock(mutex_);
  return !stream->scheduled_;
}

EndAnswer DecoderThreads::WaitDone(const std::shared_ptr<Stream>& stream) {
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [&] { return !stream->scheduled_; });
  return stream->answer_;
}

EndAnswer DecoderThreads::Latest(const std::shared_ptr<Stream>& stream) {
  const std::lock_guard lock(mutex_);
  return stream->answer_;
}

void DecoderThreads::Drop(const std::shared_ptr<Stream>& stream) {
  {
    const std::lock_guard lock(mutex_);
    stream->dropped_ = true;
    for (const std::vector<std::uint8_t>& bytes : stream->queue_) {
      stream->queued_ -= bytes.size();
      queued_ -= bytes.size();
    }
    stream->queue_.clear();
  }
  progress_.notify_all();
}

void DecoderThreads::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    // Files come one after another while the scan passes them: a thread
    // that looks for the next one a little while is spared most wake-ups.
    if (readyStreams_.empty() && !stopping_) {
      lock.unlock();
      (void)LookBriefly([this] { return readyCount_.load(std::memory_order_acquire) > 0; });
      lock.lock();
    }
    ready_.wait(lock, [this] { return stopping_ || !readyStreams_.empty(); });
    --idle_;
    if (stopping_) return;
    const std::shared_ptr<Stream> stream = std::move(readyStreams_.front());
    readyStreams_.pop_front();
    readyCount_.store(readyStreams_.size(), std::memory_order_relaxed);
    // The stream stays this thread's until its queue is empty.
    while (!stream->queue_.empty()) {
      std::vector<std::uint8_t> bytes = std::move(stream->queue_.front());
      stream->queue_.pop_front();
      const EndAnswer before = stream->answer_;
      lock.unlock();
      // After an end nothing more is fed; the bytes are only let go.
      const bool ended = before.Kind == EndKind::Ended || before.Kind == EndKind::Broken;
      const EndAnswer answer = ended ? before : stream->decoder_->Feed(bytes);
      lock.lock();
      stream->answer_ = answer;
      stream->queued_ -= bytes.size();
      queued_ -= bytes.size();
      if (spare_.size() < kMostSpare) {
        bytes.clear();
        spare_.push_back(std::move(bytes));
      }
      progress_.notify_all();
    }
    stream->scheduled_ = false;
    progress_.notify_all();
  }
}

}  // namespace recovery::ends
