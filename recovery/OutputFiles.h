#pragma once
// The file operations the scan performs in the target folder. The native set
// writes real files; tests wrap it to make chosen operations fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace recovery {

class OutputFiles {
 public:
  using Handle = int;
  static constexpr Handle NoFile = -1;

  virtual ~OutputFiles() = default;

  // Creates the folder with all its missing parents; the outcome does not matter
  // to the scan (creating the first file reports a missing folder).
  virtual void CreateFolder(const std::string& path) = 0;
  // Whether a directory entry of that name exists (a symbolic link counts,
  // dangling or not).
  [[nodiscard]] virtual bool Exists(const std::string& path) = 0;
  // Creates the file new or truncates it, never following a symbolic link.
  // Answers NoFile on failure.
  [[nodiscard]] virtual Handle Create(const std::string& path) = 0;
  // Appends all `size` bytes; false when the system reports a failure.
  [[nodiscard]] virtual bool Write(Handle file, const std::uint8_t* data, std::size_t size) = 0;
  virtual void Close(Handle file) = 0;
  // Appends `size` bytes of the readable descriptor `source`, from its byte
  // `offset`, copied by the operating system without a buffer of ours.
  // Answers how many bytes were appended: 0 where this set cannot copy so,
  // fewer than `size` when the copy stopped. The caller writes the rest.
  [[nodiscard]] virtual std::size_t CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size) {
    (void)file;
    (void)source;
    (void)offset;
    (void)size;
    return 0;
  }
  // Appends `size` zero bytes without writing them, as a hole where the file
  // system has them; false where this set cannot (the caller writes zeros).
  [[nodiscard]] virtual bool AppendZeros(Handle file, std::size_t size) {
    (void)file;
    (void)size;
    return false;
  }
  // Cuts the open file to `size` bytes; false when it could not be done.
  [[nodiscard]] virtual bool Truncate(Handle file, std::uint64_t size) {
    (void)file;
    (void)size;
    return false;
  }
  // Removes a file this set created and closed; false when it could not be
  // done (the file then stays, never a file lost).
  [[nodiscard]] virtual bool Remove(const std::string& path) {
    (void)path;
    return false;
  }
};

std::unique_ptr<OutputFiles> CreateNativeOutputFiles();

}  // namespace recovery
