/*
 * Writes keys into ini files and compares every resulting byte. The table of cases runs twice,
 * once through the text function ini_text::WithValue and once through TIniFile::WriteString on a
 * real file, so a failure in just the second points at the file handling. Further tests use inode
 * numbers, modes and folder listings to tell whether a file was replaced, left alone or kept whole
 * after an error. In the last group, writes made after BeginUpdate gather in memory and reach the
 * disk at EndUpdate.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>

#include "platform/IniFile.h"
#include "support/ScratchFolder.h"

using testing_support::ReadTextFile;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

namespace {
std::string FileIn(const ScratchFolder& folder, const std::string& name) { return folder / name; }
}  // namespace

namespace {

struct WriteCase {
  const char* name;
  // Empty stands for a file that does not exist when the row runs against the disk.
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  // This is the whole text and not just the changed line, so an unwanted change elsewhere fails
  // the row too.
  std::string after;
};

// Keeps test listings readable.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniFileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(IniFileWrite, ChangesOrAddsExactlyOneKey) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(ini_text::WithValue(c.before, c.section, c.key, c.value), c.after);
}

TEST_P(IniFileWrite, TheFileGetsTheSameBytes) {
  const WriteCase& c = GetParam();
  ScratchFolder folder;
  const std::string path = FileIn(folder, "w.ini");
  // Without this condition the rows with an empty text would start from an empty file, and
  // creating a file would go untested here.
  if (!c.before.empty()) WriteTextFile(path, c.before);
  TIniFile(path).WriteString(c.section, c.key, c.value);
  EXPECT_EQ(ReadTextFile(path), c.after);
}

// A new key goes after the last non-empty line of the first matching section, so the empty line
// before the next section stays where it was. A changed line is rebuilt from the key as the file
// spells it, "=", the new value and the old line end: "k = 1 " becomes "k=2". Each CR or LF inside
// a value becomes one blank, so "x\r\ny\nz" gives "x  y z" with two blanks first. Left in, a line
// break would start a new line that could pass for a key or a section.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileWrite,
    testing::Values(
        WriteCase{"CreatesFile", "", "options", "formats_list", "a,b",
                  "[options]\nformats_list=a,b\n"},
        WriteCase{"AppendsSectionAfterOneEmptyLine", "[a]\nk=1\n", "b", "k", "2",
                  "[a]\nk=1\n\n[b]\nk=2\n"},
        WriteCase{"AddsMissingFinalNewlineFirst", "[a]\nk=1", "b", "k", "2",
                  "[a]\nk=1\n\n[b]\nk=2\n"},
        WriteCase{"AppendsEvenAfterTrailingEmptyLine", "[a]\nk=1\n\n", "b", "k", "2",
                  "[a]\nk=1\n\n\n[b]\nk=2\n"},
        WriteCase{"ChangesOnlyThatLine", "; c\n[a]\nk = 1 \nj=x\n", "a", "k", "2",
                  "; c\n[a]\nk=2\nj=x\n"},
        WriteCase{"KeepsTheKeySpellingOfTheFile", "[A]\nOrder=1\n", "a", "ORDER", "5",
                  "[A]\nOrder=5\n"},
        WriteCase{"KeepsCrLfOfTheChangedLine", "[a]\r\nk=1\r\nj=2\r\n", "a", "k", "9",
                  "[a]\r\nk=9\r\nj=2\r\n"},
        WriteCase{"InsertsAfterLastNonEmptyLineOfSection", "[a]\nk=1\n; note\n\n[b]\nx=1\n", "a",
                  "j", "2", "[a]\nk=1\n; note\nj=2\n\n[b]\nx=1\n"},
        WriteCase{"InsertsAfterHeaderOfEmptySection", "[a]\n\n[b]\n", "a", "j", "2",
                  "[a]\nj=2\n\n[b]\n"},
        WriteCase{"InsertsIntoLastSectionWithoutFinalNewline", "[a]\nk=1", "a", "j", "2",
                  "[a]\nk=1\nj=2\n"},
        WriteCase{"HeaderWithoutNewlineAtEnd", "[a]", "a", "j", "2", "[a]\nj=2\n"},
        WriteCase{"LastLineEndsInCrOnly", "[a]\r\nk=1\r", "a", "j", "2", "[a]\r\nk=1\r\nj=2\n"},
        WriteCase{"SectionOnlyInOtherCaseAndBlanks", "[ OPTIONS ]\nx=1\n", "options", "k", "2",
                  "[ OPTIONS ]\nx=1\nk=2\n"},
        WriteCase{"KeyInLaterDuplicateSectionIgnored", "[a]\nx=1\n[a]\nk=1\n", "a", "k", "2",
                  "[a]\nx=1\nk=2\n[a]\nk=1\n"},
        WriteCase{"WritesValueAsGiven", "[a]\nk=1\n", "a", "k", " \"q\" ", "[a]\nk= \"q\" \n"},
        WriteCase{"ChangesTheFirstOfRepeatedKeys", "[a]\nk=1\nk=2\n", "a", "k", "3",
                  "[a]\nk=3\nk=2\n"},
        WriteCase{"LineBreaksInValueBecomeBlanks", "", "a", "k", "x\r\ny\nz",
                  "[a]\nk=x  y z\n"},
        WriteCase{"LineBreakInSectionBecomesBlank", "", "a\nb", "k", "1", "[a b]\nk=1\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// The text mixes CR LF with plain LF and holds a line with just a tab, an indented key, several
// empty lines at the end of a section and bytes outside ASCII. Reading it into a model and writing
// that out again would lose some of these, so the change has to be made in the text itself.
TEST(IniFileWrite, EveryOtherByteSurvives) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "keep.ini");
  const std::string head =
      "; hand-written notes\r\n\t\n[options]\r\nformats_list=A\r\nunknown = kept  \r\n";
  const std::string tail = "\n[A]\nCategory = Pictures ; odd\n  Order=3\n\n\n[zzz]\nbinary=\x01\x02\xff\n";
  WriteTextFile(path, head + tail);
  TIniFile(path).WriteString("options", "formats_list", "A,B");
  EXPECT_EQ(ReadTextFile(path),
            "; hand-written notes\r\n\t\n[options]\r\nformats_list=A,B\r\nunknown = kept  \r\n" + tail);
}

TEST(IniFileWrite, WrittenValuesReadBack) {
  ScratchFolder folder;
  TIniFile ini(FileIn(folder, "rw.ini"));
  ini.WriteInteger("s", "n", -12);
  ini.WriteBool("s", "b", true);
  ini.WriteString("t", "v", "x y");
  EXPECT_EQ(ini.ReadInteger("s", "n", 0), -12);
  EXPECT_TRUE(ini.ReadBool("s", "b", false));
  EXPECT_EQ(ini.ReadString("T", "V", ""), "x y");
  // The boolean true is stored as 1. The second write finds section s and adds to it, while the
  // write to t starts a new section after one empty line.
  EXPECT_EQ(ReadTextFile(FileIn(folder, "rw.ini")), "[s]\nn=-12\nb=1\n\n[t]\nv=x y\n");
}

// Two checks are needed here: a replaced file would have another inode, and a file rewritten in
// place would keep its inode but get a new time.
TEST(IniFileWrite, UnchangedValueLeavesTheFileAlone) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "same.ini");
  WriteTextFile(path, "[s]\nk=1\n");
  const auto before = std::filesystem::last_write_time(path);
  struct stat statBefore {};
  ASSERT_EQ(::stat(path.c_str(), &statBefore), 0);
  TIniFile(path).WriteString("s", "k", "1");
  struct stat statAfter {};
  ASSERT_EQ(::stat(path.c_str(), &statAfter), 0);
  EXPECT_EQ(statBefore.st_ino, statAfter.st_ino);  // not replaced
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

// The mode 0640 differs from 0644 and 0600, the usual modes of new and of temporary files, so
// finding it afterwards shows that it was carried over from the old file.
TEST(IniFileWrite, ReplacesTheFileAndLeavesNoTemporaryFile) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "atomic.ini");
  WriteTextFile(path, "[s]\nk=1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  TIniFile(path).WriteString("s", "k", "2");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    (void)entry;
    ++entries;
  }
  // A temporary file left beside the target would be counted as a second entry.
  EXPECT_EQ(entries, 1);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_mode also holds the file type, which the mask removes before the permissions are compared.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The path comes from a function because the scratch folder exists only once the test runs. The
// function may also prepare the place, and it returns an empty string when the place cannot be set
// up for this user.
struct UnwritablePlace {
  const char* name;
  std::string (*path)(const ScratchFolder&);
};

// Keeps test listings readable.
void PrintTo(const UnwritablePlace& c, std::ostream* os) { *os << c.name; }

class IniFileWriteFailure : public testing::TestWithParam<UnwritablePlace> {};

TEST_P(IniFileWriteFailure, ThrowsNamingThePath) {
  ScratchFolder folder;
  const std::string path = GetParam().path(folder);
  if (path.empty()) GTEST_SKIP() << "needs a user whom file modes can stop (not root)";
  try {
    TIniFile(path).WriteString("s", "k", "v");
    // FAIL records the failure and returns from the test, so it does not end up in the handler
    // below, which takes just the expected exception type.
    FAIL() << "no error for " << path;
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path);
  }
}

// The rows fail for different reasons: /proc lets nobody create files, a plain file cannot serve
// as a folder, a folder is absent, or its mode forbids new entries. The message must be the same
// in each case.
INSTANTIATE_TEST_SUITE_P(
    Places, IniFileWriteFailure,
    testing::Values(
        UnwritablePlace{"ReadOnlyFileSystem",
                        [](const ScratchFolder&) { return std::string("/proc/salvix-no-such.ini"); }},
        UnwritablePlace{"FolderIsAFile",
                        [](const ScratchFolder& f) {
                          WriteTextFile(FileIn(f, "plain"), "x");
                          return FileIn(f, "plain") + "/formats.ini";
                        }},
        UnwritablePlace{"MissingFolder",
                        [](const ScratchFolder& f) { return FileIn(f, "nope") + "/formats.ini"; }},
        UnwritablePlace{"FolderWithoutWritePermission",
                        [](const ScratchFolder& f) {
                          // Root passes permission checks, so the write would succeed and the row
                          // would fail without cause. The empty path makes the test skip.
                          if (::geteuid() == 0) return std::string();
                          std::filesystem::create_directory(FileIn(f, "ro"));
                          // With read and execute kept, the folder can still be searched, so the
                          // target is seen to be absent and it is creating it that fails.
                          std::filesystem::permissions(FileIn(f, "ro"), std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_exec);
                          return FileIn(f, "ro") + "/formats.ini";
                        }}),
    [](const testing::TestParamInfo<UnwritablePlace>& info) { return std::string(info.param.name); });

// Taking an unreadable file for an empty one would replace its contents with the single new key.
// The write has to fail before it changes anything.
TEST(IniFileWriteFailure, UnreadableExistingFileIsNotOverwritten) {
  ScratchFolder folder;
  // A folder where the file should be: it cannot be read, so it must not be replaced.
  const std::string path = FileIn(folder, "dir.ini");
  std::filesystem::create_directory(path);
  WriteTextFile(path + "/inside", "keep");
  EXPECT_THROW(TIniFile(path).WriteString("s", "k", "v"), EIniFileException);
  EXPECT_EQ(ReadTextFile(path + "/inside"), "keep");
}

// A file-size limit makes the write fail part-way, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, the
    // signal lets the write fail with an error that the code under test can report. It is
    // therefore set before the limit takes effect.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // The soft limit alone is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // The limit goes first and the handler last, the reverse of the constructor, so the default
  // handler is never active while the small limit holds.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int);
};

// The new text is over 1000 bytes long, so with a limit of 64 the write can begin but not end.
// Written straight over the old file, it would leave a torn mixture. Writing elsewhere first and
// replacing afterwards leaves the old 111 bytes whole.
TEST(IniFileWriteFailure, TornWriteLeavesTheOldFileWhole) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "old.ini");
  const std::string old = "[s]\nk=old\n" + std::string(100, ';') + "\n";
  WriteTextFile(path, old);
  {
    // The limit applies to the whole process, the test's own output files included, so this scope
    // ends it before the checks that follow.
    const FileSizeLimit limit(64);
    EXPECT_THROW(TIniFile(path).WriteString("s", "k", std::string(1000, 'n')), EIniFileException);
  }
  EXPECT_EQ(ReadTextFile(path), old);
  // The unfinished temporary file must have been removed, which leaves the old file as the sole
  // entry.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace

namespace {

// Both writes build on the same pending text: the second appends its section to a text in which k
// is already 2.
TEST(IniFileUpdate, CollectsWritesAndReplacesTheFileOnce) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "batch.ini");
  WriteTextFile(path, "; keep\n[s]\nk=1\n");
  TIniFile ini(path);
  ini.BeginUpdate();
  ini.WriteString("s", "k", "2");
  ini.WriteString("t", "j", "3");
  EXPECT_EQ(ini.ReadString("t", "j", ""), "3");               // reads see the pending text
  EXPECT_EQ(ReadTextFile(path), "; keep\n[s]\nk=1\n");  // the file not yet
  ini.EndUpdate();
  EXPECT_EQ(ReadTextFile(path), "; keep\n[s]\nk=2\n\n[t]\nj=3\n");
}

// EndUpdate must compare the gathered text with the file's, since a write call alone is no sign of
// a change. The inode would differ if the file had been replaced.
TEST(IniFileUpdate, UnchangedUpdateLeavesTheFileAlone) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "same.ini");
  WriteTextFile(path, "[s]\nk=1\n");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  TIniFile ini(path);
  ini.BeginUpdate();
  ini.WriteString("s", "k", "1");
  ini.EndUpdate();
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// An absent key and an empty value are different things, so writing "" still counts as a change
// and adds the line "k=".
TEST(IniFileUpdate, MissingFileIsCreatedEvenForAnEmptyValue) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "new.ini");
  TIniFile ini(path);
  ini.BeginUpdate();
  ini.WriteString("s", "k", "");
  ini.EndUpdate();
  EXPECT_EQ(ReadTextFile(path), "[s]\nk=\n");
}

// BeginUpdate and WriteString stand outside the try block because they must succeed: the file is
// merely absent, so the text can be gathered. The error appears when EndUpdate tries to create the
// file.
TEST(IniFileUpdate, FailingEndUpdateThrowsAndWritesNothing) {
  TIniFile ini("/proc/salvix-update-test.ini");
  ini.BeginUpdate();
  ini.WriteString("s", "k", "v");
  try {
    ini.EndUpdate();
    FAIL() << "no error";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to /proc/salvix-update-test.ini");
  }
}

// Here the error comes earlier than for a place that cannot be written. The pending text starts
// from the file's contents, which cannot be read, so the first write throws and BeginUpdate itself
// does not.
TEST(IniFileUpdate, UnreadableFileFailsTheFirstWrite) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "dir.ini");
  std::filesystem::create_directory(path);
  TIniFile ini(path);
  ini.BeginUpdate();
  EXPECT_THROW(ini.WriteString("s", "k", "v"), EIniFileException);
}

// The destructor does not stand in for EndUpdate: writes still pending when the object goes away
// are lost, and no file appears.
TEST(IniFileUpdate, DroppedWithoutEndUpdate) {
  ScratchFolder folder;
  const std::string path = FileIn(folder, "drop.ini");
  {
    TIniFile ini(path);
    ini.BeginUpdate();
    ini.WriteString("s", "k", "v");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
