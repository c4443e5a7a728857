#pragma once
// The file operations the scan performs in the target folder. The native set
// writes real files; tests wrap it to make chosen operations fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace recovery {

class OutputFiles {
 public:
  using Handle = int;
  static constexpr Handle NoFile = -1;

  // How Create treats a name that is already taken.
  enum class Creation {
    New,        // fails with file_exists: another scan may have just taken it
    Overwrite,  // truncates the file there (the user said yes)
  };

  virtual ~OutputFiles() = default;

  // Creates the folder with all its missing parents and opens it; every later
  // name is taken inside the folder opened here, so a folder renamed or
  // swapped for a symbolic link during the scan cannot redirect a file. The
  // folder itself is not opened through a symbolic link. Answers why the
  // folder cannot take new files (missing, not writable, full), or nothing.
  [[nodiscard]] virtual std::error_code OpenFolder(const std::string& path) = 0;
  // Whether an entry of that name exists in the open folder (a symbolic link
  // counts, dangling or not).
  [[nodiscard]] virtual bool Exists(const std::string& name) = 0;
  // Creates `name` in the open folder, never following a symbolic link.
  // Answers NoFile on failure, with the system's reason in `error`.
  [[nodiscard]] virtual Handle Create(const std::string& name, Creation how, std::error_code& error) = 0;
  // Appends all `size` bytes; false, with the system's reason in `error`,
  // when the system reports a failure.
  [[nodiscard]] virtual bool Write(Handle file, const std::uint8_t* data, std::size_t size,
                                   std::error_code& error) = 0;
  virtual void Close(Handle file) = 0;
  // Appends `size` bytes of the readable descriptor `source`, from its byte
  // `offset`, copied by the operating system without a buffer of ours;
  // `same` holds those bytes as the caller read them (for a set that needs to
  // see what goes in). Answers how many bytes were appended: 0 where this set
  // cannot copy so, fewer than `size` when the copy stopped. The caller
  // writes the rest.
  [[nodiscard]] virtual std::size_t CopyFrom(Handle file, int source, std::uint64_t offset, std::size_t size,
                                             const std::uint8_t* same) {
    (void)file;
    (void)source;
    (void)offset;
    (void)size;
    (void)same;
    return 0;
  }
  // Reads `size` bytes of the open file from its byte `offset` into `into`;
  // answers how many were read (0 where this set cannot read back).
  [[nodiscard]] virtual std::size_t ReadBack(Handle file, std::uint64_t offset, std::uint8_t* into,
                                             std::size_t size) {
    (void)file;
    (void)offset;
    (void)into;
    (void)size;
    return 0;
  }
  // Renames `from` to `to` in the open folder, never replacing an entry
  // named `to`; false when it could not be done.
  [[nodiscard]] virtual bool Rename(const std::string& from, const std::string& to) {
    (void)from;
    (void)to;
    return false;
  }
  // Appends `size` zero bytes without writing them, as a hole where the file
  // system has them; false where this set cannot (the caller writes zeros).
  [[nodiscard]] virtual bool AppendZeros(Handle file, std::size_t size) {
    (void)file;
    (void)size;
    return false;
  }
  // Cuts the open file to `size` bytes; false when it could not be done. A
  // file already that short or shorter is left as it is: never grown.
  // Called on the scan's thread unless TruncatesOnAnyThread.
  [[nodiscard]] virtual bool Truncate(Handle file, std::uint64_t size) {
    (void)file;
    (void)size;
    return false;
  }
  // Whether Truncate may be called on another thread while this set is used
  // on the scan's (for a file nothing else is done to meanwhile).
  [[nodiscard]] virtual bool TruncatesOnAnyThread() const { return false; }
  // Creates the folders of `relative` (parts joined by the native separator,
  // none of them "..") one inside the other in the open folder; an existing
  // part that is not a real folder (a symbolic link among them) fails it.
  [[nodiscard]] virtual std::error_code CreateFolders(const std::string& relative) {
    (void)relative;
    return std::make_error_code(std::errc::operation_not_supported);
  }
  // Sets an open file's modification and access times (seconds since 1970),
  // after its last write or cut; false where this set cannot (the caller
  // sets them by name).
  [[nodiscard]] virtual bool SetOpenTimes(Handle file, std::int64_t modified, std::int64_t accessed) {
    (void)file;
    (void)modified;
    (void)accessed;
    return false;
  }
  // Sets the modification and access times (seconds since 1970) of a file
  // no longer written; false when it could not be done.
  [[nodiscard]] virtual bool SetTimes(const std::string& name, std::int64_t modified, std::int64_t accessed) {
    (void)name;
    (void)modified;
    (void)accessed;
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
