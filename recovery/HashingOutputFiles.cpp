#include "recovery/HashingOutputFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace recovery {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context NewContext() {
  Context context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  return context;
}

Context CopyOf(const EVP_MD_CTX* from) {
  Context context(EVP_MD_CTX_new());
  if (!context || EVP_MD_CTX_copy_ex(context.get(), from) != 1) return {};
  return context;
}

std::string HexDigest(EVP_MD_CTX* context) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace

// One open file: the running hash, its size so far, and the hash state at
// every kSnapshotStep bytes (snapshots[k] after k + 1 steps).
struct HashingOutputFiles::Hashed {
  Context Running;
  std::uint64_t Size = 0;
  std::vector<Context> Snapshots;
  std::optional<std::uint64_t> OriginalLength;
  bool Known = true;  // false once the content is no longer what was hashed
};

HashingOutputFiles::HashingOutputFiles(OutputFiles& inner, std::function<void(Handle, const FileDigest&)> closed,
                                       std::function<void(const std::string&)> removed)
    : inner_(inner), closed_(std::move(closed)), removed_(std::move(removed)) {}

HashingOutputFiles::~HashingOutputFiles() = default;

std::error_code HashingOutputFiles::OpenFolder(const std::string& path) {
  folder_ = path;
  return inner_.OpenFolder(path);
}

OutputFiles::Handle HashingOutputFiles::Create(const std::string& name, Creation how, std::error_code& error) {
  const Handle file = inner_.Create(name, how, error);
  if (file == NoFile) return file;
  auto hashed = std::make_unique<Hashed>();
  hashed->Running = NewContext();
  hashed->Known = hashed->Running != nullptr;
  open_[file] = std::move(hashed);
  return file;
}

void HashingOutputFiles::Add(Handle file, const std::uint8_t* data, std::size_t size) {
  const auto found = open_.find(file);
  if (found == open_.end()) return;
  Hashed& hashed = *found->second;
  while (size > 0 && hashed.Known) {
    // Up to the next step, where the state is kept.
    const std::uint64_t toStep = kSnapshotStep - hashed.Size % kSnapshotStep;
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, toStep));
    if (EVP_DigestUpdate(hashed.Running.get(), data, piece) != 1) hashed.Known = false;
    hashed.Size += piece;
    data += piece;
    size -= piece;
    if (hashed.Size % kSnapshotStep == 0) {
      hashed.Snapshots.push_back(CopyOf(hashed.Running.get()));
      if (!hashed.Snapshots.back()) hashed.Known = false;
    }
  }
  hashed.Size += size;  // past an unknown point only the size is kept
}

void HashingOutputFiles::AddZeros(Handle file, std::size_t size) {
  static const std::array<std::uint8_t, 64 * 1024> kZeros{};
  while (size > 0) {
    const std::size_t piece = std::min(size, kZeros.size());
    Add(file, kZeros.data(), piece);
    size -= piece;
  }
}

bool HashingOutputFiles::Write(Handle file, const std::uint8_t* data, std::size_t size, std::error_code& error) {
  const bool written = inner_.Write(file, data, size, error);
  if (written) {
    Add(file, data, size);
  } else if (const auto found = open_.find(file); found != open_.end()) {
    found->second->Known = false;  // some of it may have gone in
  }
  return written;
}

std::size_t HashingOutputFiles::CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size,
                                         const std::uint8_t* same) {
  const std::size_t copied = inner_.CopyFrom(file, source, offset, size, same);
  if (copied > 0) Add(file, same, copied);
  return copied;
}

bool HashingOutputFiles::AppendZeros(Handle file, std::size_t size) {
  const bool appended = inner_.AppendZeros(file, size);
  if (appended) AddZeros(file, size);
  return appended;
}

bool HashingOutputFiles::Truncate(Handle file, std::uint64_t size) {
  const bool cut = inner_.Truncate(file, size);
  const auto found = open_.find(file);
  if (!cut || found == open_.end() || size >= found->second->Size) return cut;
  Hashed& hashed = *found->second;
  if (!hashed.OriginalLength) hashed.OriginalLength = hashed.Size;
  // Back to the last kept state at or before the cut, then the rest of the
  // file up to the cut read back from it.
  const std::uint64_t steps = size / kSnapshotStep;
  hashed.Snapshots.resize(steps);
  hashed.Running = steps == 0 ? NewContext() : CopyOf(hashed.Snapshots.back().get());
  hashed.Known = hashed.Known && hashed.Running != nullptr;
  hashed.Size = steps * kSnapshotStep;
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(size - hashed.Size));
  if (inner_.ReadBack(file, hashed.Size, rest.data(), rest.size()) != rest.size()) hashed.Known = false;
  Add(file, rest.data(), rest.size());
  hashed.Size = size;
  return cut;
}

void HashingOutputFiles::Close(Handle file) {
  inner_.Close(file);
  const auto found = open_.find(file);
  if (found == open_.end()) return;
  Hashed& hashed = *found->second;
  FileDigest digest;
  digest.Size = hashed.Size;
  digest.OriginalLength = hashed.OriginalLength;
  if (hashed.Known) digest.Sha256 = HexDigest(hashed.Running.get());
  open_.erase(found);
  if (closed_) closed_(file, digest);
}

bool HashingOutputFiles::Remove(const std::string& path) {
  const bool removed = inner_.Remove(path);
  if (removed && removed_) {
    removed_(path.compare(0, folder_.size(), folder_) == 0 ? path.substr(folder_.size()) : path);
  }
  return removed;
}

}  // namespace recovery
