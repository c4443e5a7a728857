/*
 * Passes each file operation on to the inner output files and feeds the bytes that went in to a
 * background hasher. An entry per open handle holds the hash id and the size, and lives from
 * Create to Close. Close hands the digest to the closed callback, and the hash text is fetched
 * later through Sha256.
 */
#include "recovery/HashingOutputFiles.h"

#include <vector>

namespace recovery {

HashingOutputFiles::HashingOutputFiles(OutputFiles& inner, std::function<void(Handle, const FileDigest&)> closed,
                                       std::function<void(const std::string&)> removed, std::size_t threads,
                                       const BackgroundHasher::ThreadStart& start)
    : inner_(inner), closed_(std::move(closed)), removed_(std::move(removed)), hasher_(threads, start) {}

HashingOutputFiles::~HashingOutputFiles() = default;

std::error_code HashingOutputFiles::OpenFolder(const std::string& path) {
  folder_ = path;
  return inner_.OpenFolder(path);
}

HashingOutputFiles::Open* HashingOutputFiles::Find(Handle file) {
  const auto found = open_.find(file);
  return found == open_.end() ? nullptr : &found->second;
}

OutputFiles::Handle HashingOutputFiles::Create(const std::string& name, Creation how, std::error_code& error) {
  const Handle file = inner_.Create(name, how, error);
  if (file != NoFile) open_[file] = Open{hasher_.Begin(), 0, std::nullopt};
  return file;
}

bool HashingOutputFiles::Write(Handle file, const std::uint8_t* data, std::size_t size, std::error_code& error) {
  const bool written = inner_.Write(file, data, size, error);
  if (Open* open = Find(file)) {
    if (written) {
      hasher_.Add(open->Hash, data, size);
    } else {
      hasher_.Unknown(open->Hash);  // some of it may have gone in
    }
    open->Size += written ? size : 0;
  }
  return written;
}

std::size_t HashingOutputFiles::CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size,
                                         const std::uint8_t* same) {
  const std::size_t copied = inner_.CopyFrom(file, source, offset, size, same);
  Open* open = Find(file);
  // The system may copy fewer bytes than asked, so only the copied part of the caller's identical
  // bytes is hashed and counted.
  if (copied > 0 && open) {
    hasher_.Add(open->Hash, same, copied);
    open->Size += copied;
  }
  return copied;
}

bool HashingOutputFiles::AppendZeros(Handle file, std::size_t size) {
  const bool appended = inner_.AppendZeros(file, size);
  Open* open = Find(file);
  if (appended && open) {
    hasher_.AddZeros(open->Hash, size);
    open->Size += size;
  }
  return appended;
}

bool HashingOutputFiles::Truncate(Handle file, std::uint64_t size) {
  const bool cut = inner_.Truncate(file, size);
  Open* open = Find(file);
  if (!cut || !open || size >= open->Size) return cut;
  // Set by the first cut only, so a file cut twice still reports its length before either.
  if (!open->OriginalLength) open->OriginalLength = open->Size;
  // Back to the last kept state at or before the cut, then the rest of the
  // file up to the cut read back from it.
  const std::uint64_t steps = size / kSnapshotStep;
  // With a step of 1 MiB, a cut to 2.5 MiB gives two steps and half a MiB to read back from offset
  // 2 MiB. A cut right on a step leaves nothing to read.
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(size - steps * kSnapshotStep));
  if (inner_.ReadBack(file, steps * kSnapshotStep, rest.data(), rest.size()) == rest.size()) {
    hasher_.CutBack(open->Hash, steps, rest.data(), rest.size());
  } else {
    // A short read leaves the bytes before the cut uncertain, so the file gets no hash rather than
    // a wrong one.
    hasher_.Unknown(open->Hash);
  }
  open->Size = size;
  return cut;
}

void HashingOutputFiles::Close(Handle file) {
  inner_.Close(file);
  const auto found = open_.find(file);
  if (found == open_.end()) return;
  // Copied out before the entry is erased, since the callback needs it afterwards.
  const FileDigest digest{found->second.Size, found->second.OriginalLength, found->second.Hash};
  hasher_.End(digest.Hash);
  open_.erase(found);
  if (closed_) closed_(file, digest);
}

bool HashingOutputFiles::Remove(const std::string& path) {
  const bool removed = inner_.Remove(path);
  if (removed && removed_) {
    // Turns the path back into the name the file was created with: for the folder "out/",
    // "out/a.png" is reported as "a.png". A path that does not begin with the folder is passed on
    // whole.
    removed_(path.compare(0, folder_.size(), folder_) == 0 ? path.substr(folder_.size()) : path);
  }
  return removed;
}

}  // namespace recovery
