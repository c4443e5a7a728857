/*
 * Drives a TerminalObserver through streams the tests can read back, checking what reaches the log
 * and the display, how the overwrite question is answered and how an interrupt turns into a cancel
 * request. The fixture owns the scan state, the interrupt flag and both streams. Make hands them
 * to the observer, so an observer is used only within its test.
 */
#include "cli/TerminalObserver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace cli {
namespace {

// An output stream in memory that the observer writes to.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    // The stream must be closed before the buffer is freed, because closing flushes into it. The
    // buffer of open_memstream belongs to the caller.
    std::fclose(file_);
    std::free(data_);
  }
  std::FILE* file() { return file_; }
  std::string text() {
    // The buffer pointer and the size are up to date only after a flush.
    std::fflush(file_);
    return data_ ? std::string(data_, size_) : "";
  }

 private:
  // Both are declared before file_ so that their initialisers run before open_memstream stores
  // into them.
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// What the user types, as a stream to read the answer from.
class TypedInput {
 public:
  explicit TypedInput(const std::string& typed) : file_(std::tmpfile()) {
    std::fputs(typed.c_str(), file_);
    // Goes back to the start so the observer reads what was just written. An empty text gives end
    // of file at once.
    std::rewind(file_);
  }
  ~TypedInput() { std::fclose(file_); }
  std::FILE* file() { return file_; }

 private:
  std::FILE* file_;
};

class TerminalObserverTest : public ::testing::Test {
 protected:
  // Replaces only the two streams in its copy of the options; the caller's other choices stay.
  TerminalObserver Make(TerminalObserver::Options options) {
    options.log = log_.file();
    options.display = display_.file();
    return TerminalObserver(state_, interrupted_, options);
  }
  recovery::TScanState state_;
  // Has the type a signal handler may write; the tests set it by hand instead of raising a signal.
  volatile std::sig_atomic_t interrupted_ = 0;
  MemoryStream log_;
  MemoryStream display_;
};

TEST_F(TerminalObserverTest, LogLinesGoOutExactlyOnePerLine) {
  auto observer = Make({});
  observer.LogLine("Recovery started. Current disk E:\\");
  observer.LogLine("Recovery finished.");
  EXPECT_EQ(log_.text(), "Recovery started. Current disk E:\\\nRecovery finished.\n");
}

// The last line is kept although it has no Error: prefix, while the start and file lines are
// dropped.
TEST_F(TerminalObserverTest, QuietKeepsOnlyErrorsAndTheFinalLine) {
  TerminalObserver::Options options;
  options.quiet = true;
  auto observer = Make(options);
  for (const char* line : {"Recovery started. Current disk E:\\", "Recovering file: file1.zip...",
                           "Error: Cannot write to destination file: /o/file1.zip!",
                           "Recovery encountered an fatal error."}) {
    observer.LogLine(line);
  }
  EXPECT_EQ(log_.text(),
            "Error: Cannot write to destination file: /o/file1.zip!\nRecovery encountered an fatal error.\n");
}

TEST_F(TerminalObserverTest, InterruptBecomesCancelRequestedAtTheNextPump) {
  auto observer = Make({});
  observer.PumpEvents();
  EXPECT_FALSE(state_.CancelRequested);
  interrupted_ = 1;
  observer.PumpEvents();
  EXPECT_TRUE(state_.CancelRequested);
}

TEST_F(TerminalObserverTest, OverwriteFollowsTheChosenAnswerWithoutAsking) {
  TerminalObserver::Options options;
  options.overwrite = OverwriteAnswer::Yes;
  EXPECT_TRUE(Make(options).ConfirmOverwrite("File x already exists."));
  options.overwrite = OverwriteAnswer::No;
  EXPECT_FALSE(Make(options).ConfirmOverwrite("File x already exists."));
  // The empty display shows that neither answer printed a question.
  EXPECT_EQ(display_.text(), "");
}

struct AnswerRow {
  std::string typed;
  bool overwrite;
};

void PrintTo(const AnswerRow& row, std::ostream* os) { *os << "typed \"" << row.typed << "\""; }

class TerminalAnswerTest : public TerminalObserverTest, public ::testing::WithParamInterface<AnswerRow> {};

// y and Yes overwrite; no, an empty line, another word and end of input all keep the file. The
// prompt is the same each time.
TEST_P(TerminalAnswerTest, AskedOnTheTerminalOnlyYesOverwrites) {
  TypedInput answers(GetParam().typed);
  TerminalObserver::Options options;
  options.overwrite = OverwriteAnswer::Ask;
  options.answers = answers.file();
  EXPECT_EQ(Make(options).ConfirmOverwrite("File /o/f1.zip already exists."), GetParam().overwrite);
  EXPECT_EQ(display_.text(), "File /o/f1.zip already exists. [y/N] ");
}

INSTANTIATE_TEST_SUITE_P(Rows, TerminalAnswerTest,
                         ::testing::Values(AnswerRow{"y\n", true}, AnswerRow{"Yes\n", true}, AnswerRow{"n\n", false},
                                           AnswerRow{"\n", false}, AnswerRow{"maybe\n", false},
                                           AnswerRow{"", false}));

TEST_F(TerminalObserverTest, SameDriveWarningIsShownWithAHintForTheTerminal) {
  auto observer = Make({});
  observer.WarnSameDrive("Destination folder is on the same drive as source.");
  EXPECT_EQ(display_.text(),
            "Destination folder is on the same drive as source.\n"
            "salvix-recover: give a folder on another drive with --out DIR.\n");
}

TEST_F(TerminalObserverTest, NoProgressLineWhenNotATerminal) {
  auto observer = Make({});
  observer.ShowBusy();
  // Many pumps give a progress line every chance to appear, but the display is a memory stream,
  // not a terminal.
  for (int i = 0; i < 100000; ++i) observer.PumpEvents();
  EXPECT_EQ(display_.text(), "");
}

}  // namespace
}  // namespace cli
