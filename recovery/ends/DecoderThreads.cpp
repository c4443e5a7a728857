#include "recovery/ends/DecoderThreads.h"

#include <algorithm>
#include <system_error>

#include "platform/Utils.h"

namespace recovery::ends {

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
    lock.unlock();
    ready_.notify_one();
  }
  return true;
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
    ready_.wait(lock, [this] { return stopping_ || !readyStreams_.empty(); });
    --idle_;
    if (stopping_) return;
    const std::shared_ptr<Stream> stream = std::move(readyStreams_.front());
    readyStreams_.pop_front();
    // The stream stays this thread's until its queue is empty.
    while (!stream->queue_.empty()) {
      const std::vector<std::uint8_t> bytes = std::move(stream->queue_.front());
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
      progress_.notify_all();
    }
    stream->scheduled_ = false;
    progress_.notify_all();
  }
}

}  // namespace recovery::ends
