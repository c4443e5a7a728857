/*
 * Keeps a SHA-256 running over a file's bytes and copies its state at each whole step, so that
 * hashing can resume from an earlier step after a cut. Once known_ turns false, Add and AddZeros
 * do nothing and Finish answers an empty string.
 */
#include "recovery/FileHash.h"

#include <algorithm>
#include <array>

namespace recovery {
namespace {

EVP_MD_CTX* NewContext() {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  return context;
}

EVP_MD_CTX* CopyOf(const EVP_MD_CTX* from) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context != nullptr && EVP_MD_CTX_copy_ex(context, from) != 1) {
    EVP_MD_CTX_free(context);
    return nullptr;
  }
  return context;
}

}  // namespace

FileHash::FileHash() : running_(NewContext()), known_(running_ != nullptr) {}

void FileHash::Add(const std::uint8_t* data, std::size_t size) {
  while (size > 0 && known_) {
    // Up to the next step, where the state is kept.
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, kSnapshotStep - size_ % kSnapshotStep));
    if (EVP_DigestUpdate(running_.get(), data, piece) != 1) known_ = false;
    size_ += piece;
    data += piece;
    size -= piece;
    if (size_ % kSnapshotStep == 0) {
      // Pieces stop exactly at a step, so snapshots_[k] holds the state after k + 1 steps, which
      // Rewind relies on.
      snapshots_.emplace_back(CopyOf(running_.get()));
      if (!snapshots_.back()) known_ = false;
    }
  }
}

void FileHash::AddZeros(std::uint64_t size) {
  static const std::array<std::uint8_t, 64 * 1024> kZeros{};
  while (size > 0 && known_) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, kZeros.size()));
    Add(kZeros.data(), piece);
    size -= piece;
  }
}

void FileHash::Rewind(std::uint64_t keptSteps) {
  if (!known_ || keptSteps > snapshots_.size()) {
    known_ = false;
    return;
  }
  // For a file cut to 2.5 MiB the caller passes 2: two snapshots stay, hashing resumes from a copy
  // of the second, and the last half MiB is added again. The copy leaves the snapshot intact for
  // another cut.
  snapshots_.resize(keptSteps);
  running_.reset(keptSteps == 0 ? NewContext() : CopyOf(snapshots_.back().get()));
  known_ = running_ != nullptr;
  size_ = keptSteps * kSnapshotStep;
}

std::string FileHash::Finish() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const bool finished = known_ && EVP_DigestFinal_ex(running_.get(), digest.data(), &length) == 1;
  // Finalizing uses up the context, so nothing may be added and a second call answers empty.
  known_ = false;
  snapshots_.clear();
  if (!finished) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace recovery
