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
    const auto lock = LockedSoon(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::size_t DecoderThreads::ThreadsStarted() {
  const auto lock = LockedSoon(mutex_);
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
  {
    const auto lock = LockedSoon(mutex_);
    if (threads_.empty() && !EnsureThread()) return false;
  }
  const std::size_t size = bytes.size();
  return QueueBatch(stream, {std::move(bytes), 0, size});
}

bool DecoderThreads::QueueFromDrive(const std::shared_ptr<Stream>& stream, std::uint64_t offset, std::size_t size,
                                    const std::optional<std::uint64_t>& closeAt, const FileEndFinder::Cut& cut) {
  return QueueBatch(stream, {{}, offset, size}, closeAt, cut);
}

bool DecoderThreads::QueueBatch(const std::shared_ptr<Stream>& stream, Stream::Batch batch,
                                const std::optional<std::uint64_t>& closeAt, const FileEndFinder::Cut& cut) {
  auto lock = LockedSoon(mutex_);
  if (threads_.empty() && !EnsureThread()) return false;
  progress_.wait(lock, [&] { return stream->queued_ < kMaxLagPerFile && queued_ < kMaxQueued; });
  stream->queued_ += batch.Size;
  queued_ += batch.Size;
  stream->queue_.push_back(std::move(batch));
  if (closeAt) {
    // The last bytes, and the close with them: one hand-over.
    stream->closeAt_ = closeAt;
    stream->cut_ = cut;
  }
  Schedule(lock, stream);
  return true;
}

EndAnswer DecoderThreads::Stream::FeedFromDrive(std::uint64_t offset, std::size_t size, const EndAnswer& before,
                                                std::vector<std::uint8_t>& buffer) {
  if (unreadable_) return before;
  buffer.resize(size);
  if (!read_ || !read_(offset, size, buffer.data())) {
    unreadable_ = true;  // what follows is not known to be the file's
    return UnknownAt(before.Checked);
  }
  return Decoder().Feed(buffer);
}

void DecoderThreads::Schedule(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Stream>& stream) {
  if (stream->scheduled_.load(std::memory_order_relaxed)) return;
  stream->scheduled_.store(true, std::memory_order_relaxed);
  (void)EnsureThread();  // the more files in hand, the more threads, up to the most
  readyStreams_.push_back(stream);
  readyCount_.store(readyStreams_.size(), std::memory_order_release);
  // A thread that looks takes it without a wake-up, and a running thread
  // takes it next, waking another when more wait: the scan wakes a sleeping
  // thread only when the running ones have more waiting than they take.
  const std::size_t running = threads_.size() - idle_;
  const bool wake = looking_ == 0 && readyStreams_.size() > running;
  lock.unlock();  // the caller is done with it
  if (wake) ready_.notify_one();
}

void DecoderThreads::Close(const std::shared_ptr<Stream>& stream, std::uint64_t size, const FileEndFinder::Cut& cut) {
  if (stream->closeAt_ == size) return;  // only the caller sets it: no lock needed to look
  auto lock = LockedSoon(mutex_);
  stream->closeAt_ = size;
  stream->cut_ = cut;
  if (threads_.empty()) return;  // nothing queued either: the caller works it out
  Schedule(lock, stream);
}

std::optional<std::optional<std::uint64_t>> DecoderThreads::EndAtClose(const std::shared_ptr<Stream>& stream,
                                                                        std::uint64_t size) {
  if (stream->scheduled_.load(std::memory_order_acquire) || stream->closedAt_ != size) return std::nullopt;
  return stream->endAtClose_;
}

std::optional<std::uint64_t> DecoderThreads::EndFrom(Stream& stream, const EndAnswer& last, std::uint64_t size) {
  if (last.Kind == EndKind::Ended || last.Kind == EndKind::Broken) {
    return last.End <= size ? std::optional<std::uint64_t>(last.End) : std::nullopt;
  }
  if (stream.unreadable_) return std::nullopt;
  if (!stream.decoder_ && stream.closedAt_) {
    // Let go after a close with another size: the end it gave stands where
    // the file still holds it.
    return stream.endAtClose_ && *stream.endAtClose_ <= size ? stream.endAtClose_ : std::nullopt;
  }
  return stream.Decoder().EndAtClose(size);
}

std::vector<std::uint8_t> DecoderThreads::Spare(std::size_t room) {
  std::vector<std::uint8_t> buffer;
  {
    const auto lock = LockedSoon(mutex_);
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  buffer.reserve(room);
  return buffer;
}

bool DecoderThreads::Done(const std::shared_ptr<Stream>& stream) {
  return !stream->scheduled_.load(std::memory_order_acquire);
}

EndAnswer DecoderThreads::WaitDone(const std::shared_ptr<Stream>& stream) {
  if (Done(stream)) return stream->answer_;
  auto lock = LockedSoon(mutex_);
  progress_.wait(lock, [&] { return !stream->scheduled_.load(std::memory_order_relaxed); });
  return stream->answer_;
}

EndAnswer DecoderThreads::Latest(const std::shared_ptr<Stream>& stream) {
  const auto lock = LockedSoon(mutex_);
  return stream->answer_;
}

void DecoderThreads::Drop(const std::shared_ptr<Stream>& stream) {
  if (Done(stream)) return;  // nothing queued, and no thread has it
  {
    const auto lock = LockedSoon(mutex_);
    stream->dropped_ = true;
    for (const Stream::Batch& batch : stream->queue_) {
      stream->queued_ -= batch.Size;
      queued_ -= batch.Size;
    }
    stream->queue_.clear();
  }
  progress_.notify_all();
}

void DecoderThreads::Work() {
  std::vector<std::uint8_t> read;  // the drive's bytes of the batch in hand: one buffer a thread
  auto lock = LockedSoon(mutex_);
  for (;;) {
    ++idle_;
    // Files come one after another while the scan passes them: a thread
    // that looks for the next one a little while is spared most wake-ups.
    if (readyStreams_.empty() && !stopping_) {
      ++looking_;
      lock.unlock();
      (void)LookBriefly([this] { return readyCount_.load(std::memory_order_acquire) > 0; });
      LockSoon(lock);
      --looking_;
    }
    ready_.wait(lock, [this] { return stopping_ || !readyStreams_.empty(); });
    --idle_;
    if (stopping_) return;
    const std::shared_ptr<Stream> stream = std::move(readyStreams_.front());
    readyStreams_.pop_front();
    readyCount_.store(readyStreams_.size(), std::memory_order_relaxed);
    // More wait than the running threads take: another is woken to help.
    if (!readyStreams_.empty() && idle_ > looking_) ready_.notify_one();
    // The stream stays this thread's until its queue is empty.
    while (!stream->queue_.empty()) {
      Stream::Batch batch = std::move(stream->queue_.front());
      stream->queue_.pop_front();
      const EndAnswer before = stream->answer_;
      lock.unlock();
      // After an end nothing more is fed; the bytes are only let go.
      const bool ended = before.Kind == EndKind::Ended || before.Kind == EndKind::Broken;
      EndAnswer answer = before;
      if (!ended) {
        answer = batch.Bytes.empty() && batch.Size > 0 ? stream->FeedFromDrive(batch.Offset, batch.Size, before, read)
                                                       : stream->Decoder().Feed(batch.Bytes);
        if (answer.Kind == EndKind::Ended || answer.Kind == EndKind::Broken) {
          // Never fed again, and its end is in the answer: its memory goes
          // here, where it was taken, not on the scan's thread.
          stream->decoder_.reset();
        }
      }
      LockSoon(lock);
      stream->answer_ = answer;
      stream->queued_ -= batch.Size;
      queued_ -= batch.Size;
      if (batch.Bytes.capacity() > 0 && spare_.size() < kMostSpare) {
        batch.Bytes.clear();
        spare_.push_back(std::move(batch.Bytes));
      }
      progress_.notify_all();
    }
    while (stream->closeAt_ && stream->closedAt_ != stream->closeAt_ && !stream->dropped_) {
      const std::uint64_t size = *stream->closeAt_;
      const EndAnswer last = stream->answer_;
      lock.unlock();
      const std::optional<std::uint64_t> end = EndFrom(*stream, last, size);
      stream->decoder_.reset();
      if (end && *end < size && stream->cut_) stream->cut_(*end);
      LockSoon(lock);
      stream->endAtClose_ = end;
      stream->closedAt_ = size;
    }
    stream->scheduled_.store(false, std::memory_order_release);
    progress_.notify_all();
  }
}

}  // namespace recovery::ends
