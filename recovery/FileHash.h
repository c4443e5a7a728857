#pragma once
// The running SHA-256 of one file as its bytes come in, in order, with the
// state kept at every kSnapshotStep bytes, so the file cut back needs only
// the bytes from the last kept state to the cut.

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recovery {

class FileHash {
 public:
  static constexpr std::uint64_t kSnapshotStep = 1 << 20;

  FileHash();

  void Add(const std::uint8_t* data, std::size_t size);
  void AddZeros(std::uint64_t size);
  // What the file holds is no longer what was hashed: it gets no hash.
  void Unknown() { known_ = false; }
  // Back to the state after `keptSteps` whole steps, for a file cut back:
  // the bytes from there to the cut are added next.
  void Rewind(std::uint64_t keptSteps);
  // The SHA-256 in lower-case hex; empty when the content is not known.
  // Ends the hash: nothing is added after.
  [[nodiscard]] std::string Finish();

 private:
  struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

  Context running_;
  std::uint64_t size_ = 0;
  std::vector<Context> snapshots_;  // snapshots_[k]: after k + 1 steps
  bool known_ = false;
};

}  // namespace recovery
