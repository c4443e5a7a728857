// Copies between files inside the system: exactly the bytes asked for,
// appended where the target stands, the source's position untouched, and a
// plain count of what was done when the system cannot or the source ends.

#include "platform/KernelCopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// i * 31 alone repeats every 256 bytes, so a copy from an offset wrong by 256 would go unnoticed.
// The term i / 251 shifts the pattern: byte 0 is 0, while byte 256 is 7936 + 1, which is 1 in
// eight bits.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  return bytes;
}

std::vector<std::uint8_t> Contents(const fs::path& path) {
  const std::string text = testing_support::ReadTextFile(path);
  return {text.begin(), text.end()};
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  testing_support::WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

class KernelCopy : public ::testing::Test {
 protected:
  // gtest runs this even after a failed ASSERT has left the test early, so descriptors are handed
  // to open_ as soon as they exist. The file in shared memory lies outside the scratch folder and
  // has to be removed here by name.
  void TearDown() override {
    for (int fd : open_) ::close(fd);
    if (!shmSource_.empty()) fs::remove(shmSource_);
  }

  // The mode 0644 matters only when flags contain O_CREAT. EXPECT is used because ASSERT returns
  // without a value and so does not compile in a function that returns one.
  int Open(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    open_.push_back(fd);
    return fd;
  }

  testing_support::ScratchFolder scratch_;
  // This refers into scratch_ and so must stay declared after it, as members are initialized in
  // the order of their declaration.
  const fs::path& folder_ = scratch_.path();
  fs::path shmSource_;
  std::vector<int> open_;
};

struct RangeCase {
  const char* name;
  std::uint64_t offset;
  std::size_t size;
  std::size_t expected;  // bytes the copy appends
};

class KernelCopyRange : public KernelCopy, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(KernelCopyRange, AppendsTheBytesAtTheTargetsPosition) {
  const RangeCase& c = GetParam();
  const std::vector<std::uint8_t> source = Pattern(300000);
  WriteAll(folder_ / "source", source);
  const int in = Open(folder_ / "source", O_RDONLY);
  const int out = Open(folder_ / "target", O_WRONLY | O_CREAT | O_TRUNC);
  // The four bytes put the target's position at 4, so a copy that wrote from the start would
  // overwrite them.
  ASSERT_EQ(::write(out, "HEAD", 4), 4);
  // The source's position differs from the offset of every row. A copy that read from the position
  // instead of the offset would bring other bytes, and one that moved it is caught below.
  ASSERT_EQ(::lseek(in, 1234, SEEK_SET), 1234);

  EXPECT_EQ(platform::CopyFileBytes(in, c.offset, c.size, out), c.expected);

  std::vector<std::uint8_t> want = {'H', 'E', 'A', 'D'};
  // Rows that copy nothing may have an offset beyond the source, such as 400000 in 300000 bytes,
  // from which no valid iterator can be formed.
  if (c.expected > 0) {
    want.insert(want.end(), source.begin() + static_cast<std::ptrdiff_t>(c.offset),
                source.begin() + static_cast<std::ptrdiff_t>(c.offset + c.expected));
  }
  EXPECT_EQ(Contents(folder_ / "target"), want);
  EXPECT_EQ(::lseek(in, 0, SEEK_CUR), 1234) << "the source's position moved";
  // The target stands after what was appended: a write goes on from there.
  ASSERT_EQ(::write(out, "T", 1), 1);
  // Four bytes of HEAD, the copied bytes and the final T.
  EXPECT_EQ(fs::file_size(folder_ / "target"), 5 + c.expected);
}

// PastTheEndCopiesWhatThereIs asks for bytes 299000 to 304000 of a file that ends at 300000, so
// 1000 are copied. The offset of the last row is close to 2^64 and does not fit the signed offset
// type of the system calls. It has to give 0 and not wrap to a negative position.
INSTANTIATE_TEST_SUITE_P(
    Cases, KernelCopyRange,
    ::testing::Values(RangeCase{"Middle", 512 * 7, 512 * 40, 512 * 40},
                      RangeCase{"OddOffsetAndSize", 1001, 7777, 7777},
                      RangeCase{"Whole", 0, 300000, 300000},
                      RangeCase{"PastTheEndCopiesWhatThereIs", 299000, 5000, 1000},
                      RangeCase{"BeyondTheEnd", 400000, 512, 0},
                      RangeCase{"Nothing", 100, 0, 0},
                      RangeCase{"OffsetTooLargeForTheSystem", ~std::uint64_t{0} - 10, 512, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Another file system: where the system will not copy between them directly,
// the other way still gives the same bytes.
TEST_F(KernelCopy, CopiesFromAnotherFileSystem) {
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
  // The process number keeps test runs at the same time from sharing a file in this common folder.
  shmSource_ = fs::path("/dev/shm") / ("salvix-copy-" + std::to_string(::getpid()));
  const std::vector<std::uint8_t> source = Pattern(100000);
  WriteAll(shmSource_, source);
  const int in = Open(shmSource_, O_RDONLY);
  const int out = Open(folder_ / "target", O_WRONLY | O_CREAT | O_TRUNC);
  ASSERT_EQ(platform::CopyFileBytes(in, 4096, 50000, out), 50000u);
  EXPECT_EQ(Contents(folder_ / "target"), std::vector<std::uint8_t>(source.begin() + 4096, source.begin() + 54096));
}

TEST_F(KernelCopy, ATargetOrSourceThatCannotTakePartCopiesNothing) {
  WriteAll(folder_ / "source", Pattern(8192));
  WriteAll(folder_ / "readonly", {});
  const int in = Open(folder_ / "source", O_RDONLY);
  const int readOnly = Open(folder_ / "readonly", O_RDONLY);
  const int out = Open(folder_ / "target", O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_EQ(platform::CopyFileBytes(in, 0, 4096, readOnly), 0u);
  EXPECT_EQ(platform::CopyFileBytes(-1, 0, 4096, out), 0u);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Both ends go into open_ so that TearDown closes them with the other descriptors.
  open_.push_back(pipeEnds[0]);
  open_.push_back(pipeEnds[1]);
  // With data waiting in the pipe, a result of 0 must come from the missing support for offsets
  // and not from an empty source.
  ASSERT_EQ(::write(pipeEnds[1], "abcd", 4), 4);
  EXPECT_EQ(platform::CopyFileBytes(pipeEnds[0], 0, 4, out), 0u) << "a pipe has no offsets";
  // None of the refused copies may have left bytes in the shared target.
  EXPECT_EQ(fs::file_size(folder_ / "target"), 0u);
}

}  // namespace
