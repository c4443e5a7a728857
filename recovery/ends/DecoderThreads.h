#pragma once
// The threads that decode followed files (gzip, lzip) for the scan, shared
// by every such file: a file's bytes are decoded in order by one thread at a
// time, other files' beside it on the others. A file closed by the scan goes
// on being decoded here while the scan reads on, so many files may be in
// hand at once; the bytes queued for them are bounded, for each file and for
// all together, and the scan waits only when it is that far ahead.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "recovery/ends/FileEndFinder.h"

namespace recovery::ends {

class DecoderThreads {
 public:
  static constexpr std::size_t kMaxLagPerFile = 4 * 1024 * 1024;
  static constexpr std::size_t kMaxQueued = 16 * 1024 * 1024;

  // One followed file: its decoder and the bytes queued for it.
  class Stream {
   public:
    using MakeDecoder = std::function<std::unique_ptr<FileEndFinder>()>;
    // The decoder is made when first needed, mostly by the thread that
    // decodes the first bytes: its state is set up off the scan's thread.
    explicit Stream(MakeDecoder make) : make_(std::move(make)) {}
    // Only while no thread has the stream.
    FileEndFinder& Decoder() {
      if (!decoder_) {
        decoder_ = make_();
        if (room_) decoder_->SetRoom(*room_);
      }
      return *decoder_;
    }
    // Before the first bytes.
    void SetRoom(std::uint64_t bytes) { room_ = bytes; }
    // Only while no thread has the stream: feeds the decoder `size` bytes
    // of the drive from byte `offset`, read into `buffer`. Once the drive
    // fails to give some, nothing more is fed and no end is told. `before`:
    // the last answer.
    EndAnswer FeedFromDrive(std::uint64_t offset, std::size_t size, const EndAnswer& before,
                            std::vector<std::uint8_t>& buffer);

   private:
    friend class DecoderThreads;
    MakeDecoder make_;
    std::optional<std::uint64_t> room_;
    std::unique_ptr<FileEndFinder> decoder_;
    // Where its bytes may be read instead of queued (see Queue).
    FileEndFinder::DriveRead read_;
    bool unreadable_ = false;  // the drive did not give some: no end is told
    // Guarded by the threads' mutex. A batch without bytes stands for the
    // drive's bytes from Offset, read by the thread.
    struct Batch {
      std::vector<std::uint8_t> Bytes;
      std::uint64_t Offset = 0;
      std::size_t Size = 0;
    };
    std::deque<Batch> queue_;
    std::size_t queued_ = 0;  // in its queue and in hand
    // Waiting for a thread or in one's hand. Set under the threads' mutex;
    // read without it by the scan, which alone puts the stream in line
    // again: once it is seen false, every field above is the scan's to read.
    std::atomic<bool> scheduled_ = false;
    bool dropped_ = false;    // its file went: what is queued is let go
    EndAnswer answer_;        // the decoder's last answer
    // Set by Close: the file closed with this many bytes; once every byte is
    // decoded, the thread works out where it ends and lets the decoder go.
    std::optional<std::uint64_t> closeAt_;
    std::optional<std::uint64_t> closedAt_;  // the size the end below was worked out for
    std::optional<std::uint64_t> endAtClose_;
    FileEndFinder::Cut cut_;  // called with the end worked out for closeAt_
  };

  // Shared by the whole process; its threads start as files need them, up
  // to one for every core the process may run on but the scan's, at most 8.
  static DecoderThreads& Shared();
  explicit DecoderThreads(std::size_t most);
  ~DecoderThreads();
  DecoderThreads(const DecoderThreads&) = delete;
  DecoderThreads& operator=(const DecoderThreads&) = delete;

  // Queues the file's next bytes (taken from `bytes`), first waiting while
  // it or all files together have too much queued. False, with `bytes` as
  // they were, when no thread runs nor can be started: the caller decodes
  // them itself.
  [[nodiscard]] bool Queue(const std::shared_ptr<Stream>& stream, std::vector<std::uint8_t>& bytes);
  // The same for `size` bytes of the drive from byte `offset`, read by the
  // thread with the stream's reader (set before its first bytes).
  // With `closeAt`, the file closes with these bytes, as Close says.
  [[nodiscard]] bool QueueFromDrive(const std::shared_ptr<Stream>& stream, std::uint64_t offset, std::size_t size,
                                    const std::optional<std::uint64_t>& closeAt = std::nullopt,
                                    const FileEndFinder::Cut& cut = {});
  // Before the stream's first bytes.
  static void SetReader(Stream& stream, FileEndFinder::DriveRead read) { stream.read_ = std::move(read); }
  // The file closed with `size` bytes, all of them queued: once they are
  // decoded, a thread works out where the file ends (as EndAtClose does) and
  // lets the decoder go, with its memory, off the caller's thread.
  // With `cut`, the thread also calls it with that end, where the end lies
  // within `size`.
  void Close(const std::shared_ptr<Stream>& stream, std::uint64_t size, const FileEndFinder::Cut& cut = {});
  // Once Done after Close: where the file ends, worked out for `size`;
  // empty when it was not worked out for that size.
  [[nodiscard]] std::optional<std::optional<std::uint64_t>> EndAtClose(const std::shared_ptr<Stream>& stream,
                                                                       std::uint64_t size);
  // Where a file closed with `size` bytes ends, from the decoder's last answer.
  [[nodiscard]] static std::optional<std::uint64_t> EndFrom(Stream& stream, const EndAnswer& last, std::uint64_t size);
  // Whether every byte queued for the file is decoded, without waiting.
  [[nodiscard]] bool Done(const std::shared_ptr<Stream>& stream);
  // Waits until it is, then answers the decoder's last answer.
  [[nodiscard]] EndAnswer WaitDone(const std::shared_ptr<Stream>& stream);
  // The decoder's last answer so far, without waiting.
  [[nodiscard]] EndAnswer Latest(const std::shared_ptr<Stream>& stream);
  // The file went: its queued bytes are let go, undecoded. A batch in a
  // thread's hand is finished there; the stream lives on until then.
  void Drop(const std::shared_ptr<Stream>& stream);

  // An empty buffer to gather a file's next bytes in, its room made before
  // (a buffer decoded and let go) where one is spare.
  [[nodiscard]] std::vector<std::uint8_t> Spare(std::size_t room);

  [[nodiscard]] std::size_t ThreadsStarted();
  // The most threads it starts.
  [[nodiscard]] std::size_t MostThreads() const { return most_; }

 private:
  void Work();
  // Under the lock, which it lets go: puts a stream that was idle in line
  // for a thread.
  void Schedule(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Stream>& stream);
  // Under the lock: a thread for a stream that became ready, if none is idle.
  [[nodiscard]] bool EnsureThread();
  bool QueueBatch(const std::shared_ptr<Stream>& stream, Stream::Batch batch,
                  const std::optional<std::uint64_t>& closeAt = std::nullopt, const FileEndFinder::Cut& cut = {});

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable ready_;     // a thread waits for a stream
  std::condition_variable progress_;  // the scan waits for room, or for a stream's end
  std::deque<std::shared_ptr<Stream>> readyStreams_;
  std::atomic<std::size_t> readyCount_ = 0;  // readyStreams_.size(), for threads looking without the lock
  std::vector<std::vector<std::uint8_t>> spare_;
  std::size_t queued_ = 0;  // every stream's
  std::size_t idle_ = 0;
  std::size_t looking_ = 0;  // idle threads looking for a stream before they sleep
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace recovery::ends
