/*
 * Checks how a file name, address or program is handed to the desktop, and which icon a file name
 * gets. A recording desktop is installed for the life of each ExecuteFile fixture, so no browser
 * or program starts and each request can be read back. Failures end in a modal error box, so those
 * tests arm an answer before the call. The icon tests need no fixture and compare rendered pixels.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QStandardPaths>
#include <filesystem>
#include <string>

#include "app/ModalAnswer.h"
#include "app/shell/SeenMessageBox.h"
#include "app/shell/RecordingDesktop.h"
#include "app/shell/ShellUtils.h"
#include "support/ScratchFolder.h"

namespace {

using testing_app::AnswerNextMessageBox;
using testing_app::RecordingDesktop;
using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

class ExecuteFileTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteTextFile(folder / "letter.txt", "hello");
    WriteTextFile(folder / "run.sh", "#!/bin/sh\nexit 0\n");
    // The execute bit marks run.sh as something to start. The letter beside it lacks the bit and
    // is expected to be opened as a document.
    std::filesystem::permissions(folder / "run.sh", std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // The blank in the name checks that a folder given as a parameter stays whole and is not split
    // into two arguments.
    std::filesystem::create_directory(folder / "Recovered Files");
  }

  // Gives a path the same text form that the recording desktop stores for an opened URL, so the
  // two can be compared directly.
  QString Url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString(); }

  ScratchFolder folder;
  RecordingDesktop desktop;
};

struct OpenCase {
  const char* name;
  std::string fileName;   // "<folder>" stands for the scratch folder
  std::string parameters;
  const char* kind;
  std::string target;     // likewise
  QStringList arguments;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class ExecuteFileOpens : public ExecuteFileTest, public testing::WithParamInterface<OpenCase> {
 protected:
  // Replaces only the first marker, whose length is 8. Text without a marker, such as a web
  // address, comes back unchanged.
  std::string InFolder(std::string text) {
    const auto at = text.find("<folder>");
    if (at != std::string::npos) text.replace(at, 8, folder.path().string());
    return text;
  }
};

TEST_P(ExecuteFileOpens, WithTheDesktopsHandler) {
  const OpenCase& c = GetParam();
  EXPECT_TRUE(app::ExecuteFile(InFolder(c.fileName), InFolder(c.parameters)));
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0].kind, c.kind);
  QString target = QString::fromStdString(InFolder(c.target));
  // An opened path is recorded as a file URL, so the expected path is converted too. A started
  // program is recorded as a plain path, and a web address is already in its final form.
  if (c.target.rfind("<folder>", 0) == 0 && std::string(c.kind) == "open") target = Url(InFolder(c.target));
  EXPECT_EQ(desktop.calls[0].target, target);
  EXPECT_EQ(desktop.calls[0].arguments, c.arguments);
}

// Explorer with a folder turns into opening that folder, whatever the case of the program's name,
// and a trailing slash is dropped. In the last case the quotes hold two words together, so the
// parameters become two arguments and not three.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteFileOpens,
    testing::Values(
        OpenCase{"WebAddress", "https://www.salvix.example/", "", "open", "https://www.salvix.example/", {}},
        OpenCase{"MailtoLink", "mailto:support@salvix.example", "", "open", "mailto:support@salvix.example", {}},
        OpenCase{"Document", "<folder>/letter.txt", "", "open", "<folder>/letter.txt", {}},
        OpenCase{"Folder", "<folder>/Recovered Files", "", "open", "<folder>/Recovered Files", {}},
        OpenCase{"ExplorerWithAFolder", "explorer.exe", "<folder>/Recovered Files", "open",
                 "<folder>/Recovered Files", {}},
        OpenCase{"ExplorerWithAFolderAndTrailingSlash", "EXPLORER.EXE", "<folder>/Recovered Files/", "open",
                 "<folder>/Recovered Files", {}},
        OpenCase{"ProgramWithParameters", "<folder>/run.sh", "--fast \"two words\"", "start", "<folder>/run.sh",
                 {"--fast", "two words"}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

TEST_F(ExecuteFileTest, FindsABareProgramNameOnThePath) {
  // The location of sh differs between systems, so the expected path is looked up at run time. The
  // recording desktop only notes the request and the shell is not run.
  const QString sh = QStandardPaths::findExecutable("sh");
  ASSERT_FALSE(sh.isEmpty());
  EXPECT_TRUE(app::ExecuteFile("sh", "-c true"));
  ASSERT_EQ(desktop.calls.size(), 1u);
  EXPECT_EQ(desktop.calls[0].kind, "start");
  EXPECT_EQ(desktop.calls[0].target, sh);
  EXPECT_EQ(desktop.calls[0].arguments, (QStringList{"-c", "true"}));
}

struct FailureCase {
  const char* name;
  std::string fileName;
  std::string parameters;
  bool desktopRefuses;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Each case must give one critical box with a single button and a false answer, whether the name
// cannot be resolved or the desktop declines.
class ExecuteFileFails : public ExecuteFileTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ExecuteFileFails, ShowsTheErrorBoxAndAnswersFalse) {
  const FailureCase& c = GetParam();
  // Only the last case has the desktop refuse. In the others it would agree to anything, so the
  // failure has to be found before it is asked.
  desktop.answer = !c.desktopRefuses;
  testing_app::SeenMessageBox seen;
  testing_app::RecordNextMessageBoxAndPressOk(seen);
  EXPECT_FALSE(app::ExecuteFile(c.fileName, c.parameters));
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.caption, "Error");
  // The box quotes the file name and not the parameters. When explorer.exe is given a missing
  // folder, the message therefore names explorer.exe.
  EXPECT_EQ(seen.text, QString("Unable to execute external program \"%1\".").arg(QString::fromStdString(c.fileName)));
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
  EXPECT_EQ(seen.buttons, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecuteFileFails,
    testing::Values(FailureCase{"MissingProgram", "/nonexistent/folder/tool.exe", "", false},
                    FailureCase{"MissingBareProgram", "no-such-program-salvix", "--x", false},
                    FailureCase{"ExplorerWithAMissingFolder", "explorer.exe", "/nonexistent/Recovered", false},
                    FailureCase{"EmptyName", "", "", false},
                    FailureCase{"DesktopHasNoHandler", "https://www.salvix.example/", "", true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ExecuteFileTest, AMissingProgramNeverReachesTheDesktop) {
  // Without an armed answer the error box would hold up the call and the test would hang.
  AnswerNextMessageBox("OK");
  EXPECT_FALSE(app::ExecuteFile("/nonexistent/folder/tool.exe", ""));
  EXPECT_TRUE(desktop.calls.empty());
}

// QIcon has no equality operator, so icons are drawn at one size and converted to one pixel
// format, which leaves only the picture to differ.
QImage Picture(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(GetShellIcon, GivesDistinctIconsForPicturesAudioArchivesDocumentsAndUnknownFiles) {
  const std::vector<std::string> names = {"photo.jpg", "song.mp3", "backup.zip", "manual.pdf", "data.qqqz"};
  std::vector<QImage> pictures;
  for (const std::string& name : names) {
    const QIcon icon = app::GetShellIcon(name, false);
    ASSERT_FALSE(icon.isNull()) << name;
    pictures.push_back(Picture(icon));
  }
  // Each pair is compared once, which makes ten comparisons for five names. Starting j at i + 1
  // keeps an icon from being compared with itself.
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      EXPECT_NE(pictures[i], pictures[j]) << names[i] << " and " << names[j] << " look alike";
    }
  }
}

TEST(GetShellIcon, FollowsTheExtensionOnlyWhateverTheNameOrCase) {
  // The second path does not exist, so the icon cannot depend on the file's content, and the
  // capitals show that case is ignored.
  EXPECT_EQ(Picture(app::GetShellIcon("a.jpg", false)), Picture(app::GetShellIcon("/no/such/HOLIDAY.JPG", false)));
  EXPECT_EQ(Picture(app::GetShellIcon("a.avi", false)), Picture(app::GetShellIcon("b.mp4", false)));
  // Guards the two equalities above, which would also hold if every name were given the same icon.
  EXPECT_NE(Picture(app::GetShellIcon("a.avi", false)), Picture(app::GetShellIcon("a.exe", false)));
}

TEST(GetShellIcon, SmallIsSixteenPixelsAndLargeThirtyTwo) {
  const QIcon small = app::GetShellIcon("photo.jpg", true);
  const QIcon large = app::GetShellIcon("photo.jpg", false);
  // Each icon must carry exactly one size, so the list's first entry is the whole answer and no
  // scaled variant hides behind it.
  ASSERT_EQ(small.availableSizes().size(), 1);
  ASSERT_EQ(large.availableSizes().size(), 1);
  EXPECT_EQ(small.availableSizes().front(), QSize(16, 16));
  EXPECT_EQ(large.availableSizes().front(), QSize(32, 32));
}

TEST(GetShellIcon, AVeryLongNameIsCutAndStillAnswered) {
  const std::string longName = std::string(4996, 'x') + ".jpg";
  ASSERT_EQ(longName.size(), 5000u);
  const QIcon icon = app::GetShellIcon(longName, true);
  EXPECT_FALSE(icon.isNull());
  // Cut at 2051 characters the extension is gone: the icon of an unknown file.
  EXPECT_EQ(Picture(icon), Picture(app::GetShellIcon("x.qqqz", true)));
  // A name that just fits keeps its extension.
  const std::string fits = std::string(2047, 'x') + ".jpg";
  // 2047 characters and the four of .jpg make exactly 2051. A cut one character sooner would leave
  // .jp and lose the picture icon.
  EXPECT_EQ(Picture(app::GetShellIcon(fits, false)), Picture(app::GetShellIcon("a.jpg", false)));
}

}  // namespace
