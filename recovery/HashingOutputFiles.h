#pragma once
// Output files that hash every byte the scan puts into a recovered file, as
// it goes in: written, copied by the system (hashed from the scan's copy of
// the same bytes) or left as a hole. The hashing runs on threads of its own
// (BackgroundHasher), so the scan seldom waits for it; bytes written from the
// ranges the scan lends (its chunk buffers) are hashed there, mostly without
// a copy. A file cut back after writing gets the hash of what remains: the
// hash state is kept at every step of kSnapshotStep bytes, so a cut re-reads
// at most one step of the file.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recovery/BackgroundHasher.h"
#include "recovery/OutputFiles.h"

namespace recovery {

// What a closed file holds, as the decorator saw it go in. Its hash is
// asked for by Hash, from HashingOutputFiles::Sha256.
struct FileDigest {
  std::uint64_t Size = 0;
  std::optional<std::uint64_t> OriginalLength;  // before a cut back
  BackgroundHasher::FileId Hash = 0;
};

class HashingOutputFiles final : public OutputFiles {
 public:
  static constexpr std::uint64_t kSnapshotStep = BackgroundHasher::kSnapshotStep;

  // `closed` hears of every file closed, `removed` of every file removed
  // (by the name it was created with).
  // `threads` hash beside the caller, started by `start` (where none starts,
  // the caller's thread hashes).
  HashingOutputFiles(OutputFiles& inner, std::function<void(Handle, const FileDigest&)> closed,
                     std::function<void(const std::string&)> removed,
                     std::size_t threads = BackgroundHasher::DefaultThreads(),
                     const BackgroundHasher::ThreadStart& start = BackgroundHasher::StartThread);
  ~HashingOutputFiles() override;
  HashingOutputFiles(const HashingOutputFiles&) = delete;
  HashingOutputFiles& operator=(const HashingOutputFiles&) = delete;

  std::error_code OpenFolder(const std::string& path) override;
  bool Exists(const std::string& name) override { return inner_.Exists(name); }
  Handle Create(const std::string& name, Creation how, std::error_code& error) override;
  bool Write(Handle file, const std::uint8_t* data, std::size_t size, std::error_code& error) override;
  void Close(Handle file) override;
  std::size_t CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size,
                       const std::uint8_t* same) override;
  bool AppendZeros(Handle file, std::size_t size) override;
  bool Truncate(Handle file, std::uint64_t size) override;
  bool Remove(const std::string& path) override;
  std::size_t ReadBack(Handle file, std::uint64_t offset, std::uint8_t* into, std::size_t size) override {
    return inner_.ReadBack(file, offset, into, size);
  }
  bool Rename(const std::string& from, const std::string& to) override { return inner_.Rename(from, to); }
  std::error_code CreateFolders(const std::string& relative) override { return inner_.CreateFolders(relative); }
  // The handles are the inner set's: its files take their times while open.
  bool SetOpenTimes(Handle file, std::int64_t modified, std::int64_t accessed) override {
    return inner_.SetOpenTimes(file, modified, accessed);
  }
  bool SetTimes(const std::string& name, std::int64_t modified, std::int64_t accessed) override {
    return inner_.SetTimes(name, modified, accessed);
  }

  // Bytes written from inside `data` are hashed where they lie until
  // Reclaim(data) (or Reclaim()), which the caller calls before it changes
  // them.
  void Lend(const std::uint8_t* data, std::size_t size) { hasher_.Lend(data, size); }
  void Reclaim(const std::uint8_t* data) noexcept { hasher_.Reclaim(data); }
  void Reclaim() noexcept { hasher_.Reclaim(); }
  // The threads hashing beside the caller (0: the caller's thread hashes).
  [[nodiscard]] std::size_t HashThreads() const { return hasher_.Threads(); }

  // The SHA-256 of a closed file in lower-case hex, once all its bytes are
  // hashed (waits for that); empty when a write failed and the content is
  // not known.
  [[nodiscard]] std::string Sha256(const FileDigest& digest) { return hasher_.Sha256(digest.Hash); }

 private:
  // An open file as the scan sees it: its size so far, and before a cut.
  struct Open {
    BackgroundHasher::FileId Hash = 0;
    std::uint64_t Size = 0;
    std::optional<std::uint64_t> OriginalLength;
  };
  Open* Find(Handle file);

  OutputFiles& inner_;
  std::function<void(Handle, const FileDigest&)> closed_;
  std::function<void(const std::string&)> removed_;
  std::string folder_;  // as opened, for the names inside it
  std::map<Handle, Open> open_;
  BackgroundHasher hasher_;
};

}  // namespace recovery
