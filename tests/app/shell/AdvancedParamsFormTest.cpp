/*
 * Drives the Advanced Parameters dialog through its real widgets and checks what ends up in the
 * global recovery settings. The fixture saves five of those globals, installs known values before
 * each test and puts the old ones back afterwards, so a test may overwrite them freely. Tests of
 * looks build the form directly, while tests of storing and closing go through Run, which queues
 * its answer before it opens the modal dialog. The browse tests queue an answer for the folder
 * picker in the same way before they press the button. The last test exercises the spin edit
 * alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <climits>
#include <filesystem>
#include <functional>

#include "app/Grab.h"
#include "app/ModalAnswer.h"
#include "app/TextFit.h"
#include "app/shell/AdvancedParamsForm.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/SpinEdit.h"
#include "settings/settings.h"
#include "support/ScratchFolder.h"

namespace {

using testing_support::ScratchFolder;

// The five settings the dialog edits, as one value to compare.
struct FiveSettings {
  std::string folder;
  std::string prefix;
  std::int32_t retries;
  std::int32_t sectors;
  bool advanced;
  // Compares member by member, so one EXPECT_EQ also catches a setting that should have stayed as
  // it was.
  bool operator==(const FiveSettings&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FiveSettings. The flag prints as 0 or 1.
void PrintTo(const FiveSettings& s, std::ostream* os) {
  *os << "{\"" << s.folder << "\", \"" << s.prefix << "\", " << s.retries << ", " << s.sectors << ", "
      << s.advanced << "}";
}

FiveSettings Current() {
  // The order must follow the members of FiveSettings: swapping the two strings or the two
  // integers would still compile.
  return {RecoveryTargetFolder, RecoveryFilenamePrefix, RecoveryRetryCount, RecoverySectorsToRead,
          RecoveryAdvancedMode};
}

// The inverse of Current, writing the globals without the dialog. A setting added to the struct
// has to be added to both, or TearDown will not restore it.
void Store(const FiveSettings& s) {
  RecoveryTargetFolder = s.folder;
  RecoveryFilenamePrefix = s.prefix;
  RecoveryRetryCount = s.retries;
  RecoverySectorsToRead = s.sectors;
  RecoveryAdvancedMode = s.advanced;
}

template <typename T>
T* Find(const QWidget& form, const char* name) {
  // Searches all descendants by object name. A control of another class than T also counts as not
  // found, and the failure message then carries its name. The test goes on after that, so callers
  // rely on the name being right.
  T* control = form.findChild<T*>(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

// Replaces the text of an edit or spin edit by typing; answers the line edit
// that took the keys.
QLineEdit* Retype(QWidget* edit, const QString& text) {
  auto* line = qobject_cast<QLineEdit*>(edit);
  // A spin edit is not a QLineEdit itself but holds one as a child, and that child takes the keys.
  if (line == nullptr) line = edit->findChild<QLineEdit*>();
  line->setFocus();
  line->selectAll();
  // Typing replaces a selection, but an empty text sends no keys at all. The Delete key is what
  // clears the field in cases such as RetriesEmpty.
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClicks(line, text);
  return line;
}

class AdvancedParamsFormTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Store, otherwise TearDown would restore the test's own values.
    saved_ = Current();
    Store({"/home/me/Recovered Archive Files", "file", 1, 5000, false});
  }
  void TearDown() override {
    Store(saved_);
    // Runs after each test of this fixture, so a help window opened by one does not stay for the
    // next.
    app::FinalizeHelpViewer();
  }

  // Opens the dialog as the window does, lets `act` work on it, and answers
  // whether it closed.
  bool Run(const std::function<void(QDialog*)>& act) {
    // Becomes true once a modal dialog of the expected class has appeared, and that is what Run
    // returns. Whether `act` closed the dialog has to be checked inside `act`.
    bool shown = false;
    // Queued first, because the call below shows the dialog modally and the lambda has to work on
    // it meanwhile. The captures by reference hold because Run is still on the stack then.
    testing_app::AnswerNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<app::TAdvancedParamsForm*>(modal);
      if (dialog == nullptr) return;
      shown = true;
      act(dialog);
      // A dialog that `act` leaves open is rejected here so that the modal call can return.
      if (dialog->isVisible()) dialog->reject();
    });
    app::ShowAdvancedParams(nullptr);
    return shown;
  }

 private:
  FiveSettings saved_;
};

TEST_F(AdvancedParamsFormTest, HasItsPagesControlsAndTexts) {
  // The form is never shown here, so the texts and the size must already be set by its
  // constructor.
  app::TAdvancedParamsForm form;
  EXPECT_EQ(form.windowTitle(), "Advanced Parameters");
  EXPECT_EQ(form.size(), QSize(492, 349));
  auto* pages = Find<QTabWidget>(form, "PageControl");
  // An assertion rather than an expectation, because the lines below dereference both pages.
  ASSERT_EQ(pages->count(), 2);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_EQ(pages->tabText(0), "Folders and Naming");
  EXPECT_EQ(pages->tabText(1), "Drive Access");
  EXPECT_EQ(pages->widget(0)->objectName(), "TabSheet1");
  EXPECT_EQ(pages->widget(1)->objectName(), "TabSheet2");

  const std::pair<const char*, const char*> labels[] = {
      {"Label1", "Specify a target folder where the recovered files will be saved:"},
      {"Label2", "File name prefix for recovered files:"},
      {"Label3", "Drive access settings:"},
      {"Label4", "Number of retry aptempts:"},
      {"Label5", "Increase if your medium is physically damaged. "},
      {"Label6", "Number of sectors to read at once:"},
      {"Label7", "Increase this number for better performance."},
      {"Label8", "Allow editing of internal recovery script. Use this option if you know binary file format "
                 "you wish to rescue. "},
  };
  // The comparison is exact, so the trailing blanks of Label5 and Label8 count too.
  for (const auto& [name, text] : labels) EXPECT_EQ(Find<QLabel>(form, name)->text(), text) << name;
  EXPECT_EQ(Find<QPushButton>(form, "ButtonBrowse")->text(), "Browse...");
  EXPECT_EQ(Find<QCheckBox>(form, "CheckBoxAdvancedMode")->text(), "Advanced mode");
  EXPECT_EQ(Find<QPushButton>(form, "ButtonOk")->text(), "&OK");
  EXPECT_EQ(Find<QPushButton>(form, "ButtonCancel")->text(), "&Cancel");
  EXPECT_EQ(Find<QPushButton>(form, "ButtonHelp")->text(), "&Help");
  // The default button is what Enter presses from an edit, and the cases with pressEnter depend on
  // it.
  EXPECT_TRUE(Find<QPushButton>(form, "ButtonOk")->isDefault());
  EXPECT_NE(Find<QWidget>(form, "Bevel1"), nullptr);
  EXPECT_NE(Find<QWidget>(form, "PanelBottom"), nullptr);
}

TEST_F(AdvancedParamsFormTest, ControlsStandWhereTheyBelong) {
  app::TAdvancedParamsForm form;
  // Each rectangle is x, y, width and height relative to the control's parent. The two outer areas
  // fill the form without a gap: PageControl is 311 high, PanelBottom starts at 311 and adds 38,
  // which gives the form's height of 349.
  const std::pair<const char*, QRect> places[] = {
      {"PageControl", {0, 0, 492, 311}},       {"EditDestinationFolder", {24, 40, 281, 21}},
      {"ButtonBrowse", {313, 40, 64, 21}},     {"EditFilenamePrefix", {24, 96, 89, 21}},
      {"EditRetryCount", {224, 40, 65, 22}},   {"EditSectorsToRead", {224, 87, 65, 22}},
      {"Bevel1", {11, 152, 465, 2}},           {"CheckBoxAdvancedMode", {24, 176, 225, 17}},
      {"Label8", {48, 192, 257, 33}},          {"PanelBottom", {0, 311, 492, 38}},
      {"ButtonOk", {128, 8, 75, 23}},          {"ButtonCancel", {212, 8, 75, 23}},
      {"ButtonHelp", {304, 8, 75, 23}},
  };
  for (const auto& [name, rect] : places) EXPECT_EQ(Find<QWidget>(form, name)->geometry(), rect) << name;
  // Only the top left corner is checked for these labels, so their size is left open. Label8 is in
  // the table above with its full rectangle.
  const std::pair<const char*, QPoint> labels[] = {{"Label1", {8, 16}},  {"Label2", {8, 80}},  {"Label3", {8, 16}},
                                                   {"Label4", {24, 48}}, {"Label5", {40, 64}}, {"Label6", {24, 96}},
                                                   {"Label7", {48, 112}}};
  for (const auto& [name, place] : labels) EXPECT_EQ(Find<QWidget>(form, name)->pos(), place) << name;
}

TEST_F(AdvancedParamsFormTest, EditsHaveTheirCaptionsAsBuddies) {
  app::TAdvancedParamsForm form;
  const std::pair<const char*, const char*> buddies[] = {{"Label1", "EditDestinationFolder"},
                                                         {"Label2", "EditFilenamePrefix"},
                                                         {"Label4", "EditRetryCount"},
                                                         {"Label6", "EditSectorsToRead"}};
  for (const auto& [label, edit] : buddies) {
    // A label without a buddy answers null, which differs from the edit that was found.
    EXPECT_EQ(Find<QLabel>(form, label)->buddy(), Find<QWidget>(form, edit)) << label;
  }
}

TEST_F(AdvancedParamsFormTest, EveryTextFitsOnBothPages) {
  app::TAdvancedParamsForm form;
  form.show();
  auto* pages = Find<QTabWidget>(form, "PageControl");
  for (int page = 0; page < pages->count(); ++page) {
    // A tab widget shows only its current page, so each page is made current before it is measured
    // and grabbed.
    pages->setCurrentIndex(page);
    const auto problems = testing_app::TextsThatDoNotFit(&form);
    EXPECT_THAT(problems, testing::IsEmpty()) << "page " << page << "\n" << testing_app::Describe(problems).toStdString();
    const auto overlaps = testing_app::OverlappingControls(&form);
    EXPECT_THAT(overlaps, testing::IsEmpty()) << "page " << page << "\n" << testing_app::Describe(overlaps).toStdString();
    // Pages count from 0 but the pictures from 1, giving AdvancedParamsForm-1 and
    // AdvancedParamsForm-2.
    testing_app::GrabWhenAsked(&form, QString("AdvancedParamsForm-%1").arg(page + 1));
  }
}

TEST_F(AdvancedParamsFormTest, CopiesTheSettingsIn) {
  // Must precede the form, which is expected to have copied the settings by the end of its
  // constructor. The values differ from those of SetUp, so a control still showing the old setting
  // is noticed.
  Store({"/media/backup/", "img", 7, 64, true});
  app::TAdvancedParamsForm form;
  EXPECT_EQ(Find<QLineEdit>(form, "EditDestinationFolder")->text(), "/media/backup/");
  EXPECT_EQ(Find<QLineEdit>(form, "EditFilenamePrefix")->text(), "img");
  EXPECT_EQ(Find<app::TSpinEdit>(form, "EditRetryCount")->Value(), 7);
  EXPECT_EQ(Find<app::TSpinEdit>(form, "EditSectorsToRead")->Value(), 64);
  EXPECT_TRUE(Find<QCheckBox>(form, "CheckBoxAdvancedMode")->isChecked());
}

// A sector count as found in the settings, and the count the dialog should make of it within 1 to
// 10000.
struct StoredSectorsCase {
  std::int32_t stored;
  int shown;
};

class AdvancedParamsStoredSectors : public AdvancedParamsFormTest,
                                    public testing::WithParamInterface<StoredSectorsCase> {};

TEST_P(AdvancedParamsStoredSectors, AreShownInRangeAndOkStoresWhatIsShown) {
  // SetUp has already stored 5000; only this setting is replaced.
  RecoverySectorsToRead = GetParam().stored;
  const int shown = GetParam().shown;
  EXPECT_TRUE(Run([shown](QDialog* dialog) {
    EXPECT_EQ(Find<app::TSpinEdit>(*dialog, "EditSectorsToRead")->text(), QString::number(shown));
    Find<QPushButton>(*dialog, "ButtonOk")->click();
  }));
  // OK without any typing still writes back the corrected number: a stored 20000 is shown as 10000
  // and ends as 10000, and -5 ends as 1.
  EXPECT_EQ(RecoverySectorsToRead, GetParam().shown);
}

// Covers values beyond both ends, the two bounds themselves and one in the middle.
INSTANTIATE_TEST_SUITE_P(Cases, AdvancedParamsStoredSectors,
                         testing::Values(StoredSectorsCase{0, 1}, StoredSectorsCase{20000, 10000},
                                         StoredSectorsCase{-5, 1}, StoredSectorsCase{1, 1},
                                         StoredSectorsCase{10000, 10000}, StoredSectorsCase{5000, 5000}));

// One text typed into one control, with all five settings expected afterwards, so the other four
// are shown to be untouched. The name becomes part of the test's name and must therefore be unique
// and made of letters, digits or underscores.
struct TypedCase {
  const char* name;
  const char* control;
  QString typed;
  bool pressEnter;  // OK with Enter instead of the mouse
  FiveSettings expected;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class AdvancedParamsTyped : public AdvancedParamsFormTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(AdvancedParamsTyped, OkStoresTheTextAsTyped) {
  const TypedCase& c = GetParam();
  EXPECT_TRUE(Run([&c](QDialog* dialog) {
    auto* pages = Find<QTabWidget>(*dialog, "PageControl");
    QWidget* control = Find<QWidget>(*dialog, c.control);
    // Works because each typed control is a direct child of its page: its parent is exactly the
    // widget the tab control has to bring to the front.
    pages->setCurrentWidget(control->parentWidget());
    QLineEdit* typedInto = Retype(control, c.typed);
    if (c.pressEnter) {
      // Sent to the edit and not to the button, so the typed text must be taken over and OK
      // pressed from one key.
      QTest::keyClick(typedInto, Qt::Key_Return);
    } else {
      Find<QPushButton>(*dialog, "ButtonOk")->click();
    }
    // Checked here because Run rejects a dialog that is still open, after which the difference
    // could no longer be seen.
    EXPECT_FALSE(dialog->isVisible());
  }));
  EXPECT_EQ(Current(), c.expected);
}

// The same folder as in SetUp; the two must change together, since most cases expect it unchanged.
const char* kFolder = "/home/me/Recovered Archive Files";

// Sector counts are pulled into range, so 0 becomes 1 and 12000 becomes 10000. Retry counts have
// no such range: -3 and 250000 stay as typed. Text that gives no 32-bit number, such as letters,
// nothing or 99999999999, ends as 0 retries, while letters in the sector field end as its lower
// bound 1. Folder and prefix keep their blanks and may be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdvancedParamsTyped,
    testing::Values(
        TypedCase{"SectorsZero", "EditSectorsToRead", "0", false, {kFolder, "file", 1, 1, false}},
        TypedCase{"SectorsZeroWithEnter", "EditSectorsToRead", "0", true, {kFolder, "file", 1, 1, false}},
        TypedCase{"SectorsAboveRange", "EditSectorsToRead", "12000", false, {kFolder, "file", 1, 10000, false}},
        TypedCase{"SectorsAboveRangeWithEnter", "EditSectorsToRead", "12000", true, {kFolder, "file", 1, 10000, false}},
        TypedCase{"SectorsLetters", "EditSectorsToRead", "many", false, {kFolder, "file", 1, 1, false}},
        TypedCase{"SectorsInRange", "EditSectorsToRead", "64", true, {kFolder, "file", 1, 64, false}},
        TypedCase{"RetriesLetters", "EditRetryCount", "abc", false, {kFolder, "file", 0, 5000, false}},
        TypedCase{"RetriesNegative", "EditRetryCount", "-3", false, {kFolder, "file", -3, 5000, false}},
        TypedCase{"RetriesLarge", "EditRetryCount", "250000", true, {kFolder, "file", 250000, 5000, false}},
        TypedCase{"RetriesEmpty", "EditRetryCount", "", false, {kFolder, "file", 0, 5000, false}},
        TypedCase{"RetriesPastThirtyTwoBits", "EditRetryCount", "99999999999", false, {kFolder, "file", 0, 5000, false}},
        TypedCase{"FolderEmpty", "EditDestinationFolder", "", false, {"", "file", 1, 5000, false}},
        TypedCase{"FolderWithBlanksNotCreated", "EditDestinationFolder", " /tmp/salvix-not-made ", true,
                  {" /tmp/salvix-not-made ", "file", 1, 5000, false}},
        TypedCase{"PrefixEmpty", "EditFilenamePrefix", "", false, {kFolder, "", 1, 5000, false}},
        TypedCase{"PrefixTyped", "EditFilenamePrefix", "card ", false, {kFolder, "card ", 1, 5000, false}}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(AdvancedParamsFormTest, OkTakesTheAdvancedModeCheckBox) {
  EXPECT_TRUE(Run([](QDialog* dialog) {
    Find<QTabWidget>(*dialog, "PageControl")->setCurrentIndex(1);
    // The point lies near the left edge and at half the height of the 17 pixel box, on the check
    // mark's square. The control is 225 wide, so a click at its centre could fall beyond the text
    // and miss.
    QTest::mouseClick(Find<QCheckBox>(*dialog, "CheckBoxAdvancedMode"), Qt::LeftButton, {}, QPoint(6, 8));
    Find<QPushButton>(*dialog, "ButtonOk")->click();
  }));
  EXPECT_TRUE(RecoveryAdvancedMode);
  EXPECT_FALSE(std::filesystem::exists("/tmp/salvix-not-made"));
}

// Changes every field; answers the edit typed into last.
QLineEdit* ChangeEverything(QDialog* dialog) {
  // Each new value differs from what SetUp stored, so a single field that slips through to the
  // settings makes the comparison fail.
  Retype(Find<QWidget>(*dialog, "EditDestinationFolder"), "/elsewhere");
  Retype(Find<QWidget>(*dialog, "EditFilenamePrefix"), "x");
  Retype(Find<QWidget>(*dialog, "EditRetryCount"), "9");
  QLineEdit* last = Retype(Find<QWidget>(*dialog, "EditSectorsToRead"), "77");
  Find<QCheckBox>(*dialog, "CheckBoxAdvancedMode")->setChecked(true);
  return last;
}

TEST_F(AdvancedParamsFormTest, CancelEscAndTheCloseBoxChangeNothing) {
  const FiveSettings before = Current();
  // Each way of closing gets the dialog and the edit typed into last. Esc goes to that edit, which
  // shows that the edit does not keep the key to itself.
  const std::pair<const char*, std::function<void(QDialog*, QLineEdit*)>> closings[] = {
      {"Cancel", [](QDialog* d, QLineEdit*) { Find<QPushButton>(*d, "ButtonCancel")->click(); }},
      {"Esc", [](QDialog*, QLineEdit* typedInto) { QTest::keyClick(typedInto, Qt::Key_Escape); }},
      {"close box", [](QDialog* d, QLineEdit*) { d->close(); }},
  };
  for (const auto& [name, close] : closings) {
    EXPECT_TRUE(Run([&close](QDialog* dialog) {
      // The argument is evaluated before the call, so every field is already changed when the
      // closing action runs.
      close(dialog, ChangeEverything(dialog));
      EXPECT_FALSE(dialog->isVisible());
    })) << name;
    // Since nothing may have changed, `before` stays valid for the next round, which opens a new
    // dialog.
    EXPECT_EQ(Current(), before) << name;
  }
}

TEST_F(AdvancedParamsFormTest, OpensCentredOnTheMainWindow) {
  QWidget mainWindow;
  mainWindow.setGeometry(200, 150, 584, 392);
  mainWindow.show();
  QPoint centre;
  // Run is not used here because it opens the dialog without a parent. The position is read while
  // the dialog is still open, before the rejection.
  testing_app::AnswerNextModal([&](QWidget* modal) {
    centre = modal->frameGeometry().center();
    static_cast<QDialog*>(modal)->reject();
  });
  app::ShowAdvancedParams(&mainWindow);
  // The Manhattan length adds both distances, so being off by 2 and 2 passes while 3 and 2 fails.
  // Had no dialog appeared, `centre` would still be (0, 0), far from the main window's centre near
  // (491, 345).
  EXPECT_LE((centre - mainWindow.frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(AdvancedParamsFormTest, HelpOpensTheContentsAndTheDialogStaysOpen) {
  ScratchFolder folder;
  testing_support::WriteTextFile(folder / "SalvixPro-help/index.html", "<h1>Contents</h1>");
  // No .chm file is created; only the SalvixPro-help folder beside that path exists, and the
  // viewer is expected to find its pages there.
  app::SetApplicationHelpFile(folder / "SalvixPro.chm");
  app::InitHelpViewer();
  bool stillOpen = false;
  bool helpShown = false;
  EXPECT_TRUE(Run([&](QDialog* dialog) {
    Find<QPushButton>(*dialog, "ButtonHelp")->click();
    // Read inside the lambda, because Run closes the dialog right after it.
    stillOpen = dialog->isVisible();
    // The help is a window of its own, so it is looked for among all top-level windows. Once
    // found, the flag stays true whatever windows follow.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      helpShown = helpShown || (window->objectName() == "HelpWindow" && window->isVisible());
    }
  }));
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(helpShown);
  // The path points into this test's scratch folder and must not carry over to later tests.
  app::SetApplicationHelpFile("");
}

// The folder picker, answered from the test.
class AdvancedParamsBrowse : public AdvancedParamsFormTest {
 protected:
  void SetUp() override {
    // The base version saves the globals. Without this call TearDown would overwrite them with an
    // empty FiveSettings.
    AdvancedParamsFormTest::SetUp();
    std::filesystem::create_directories(folder.path() / "Data");
  }

  // Presses Browse; `answer` works on the picker. Answers the folder field.
  QString Browse(const QString& startText, const std::function<void(QFileDialog*)>& answer) {
    // This form is not run modally, so the next modal window is the picker.
    app::TAdvancedParamsForm form;
    auto* edit = Find<QLineEdit>(form, "EditDestinationFolder");
    edit->setText(startText);
    testing_app::AnswerNextModal([&](QWidget* modal) {
      auto* picker = qobject_cast<QFileDialog*>(modal);
      // In a lambda this assertion leaves only the lambda, not the test.
      ASSERT_NE(picker, nullptr);
      pickerTitle = picker->windowTitle();
      pickerPrompt = picker->labelText(QFileDialog::FileName);
      pickerMode = picker->fileMode();
      // Taken before `answer` runs, since that may change the selection.
      pickerStartFiles = picker->selectedFiles();
      answer(picker);
      // Lets an `answer` that does nothing be used to look at the picker's initial state only.
      if (picker->isVisible()) picker->reject();
    });
    Find<QPushButton>(form, "ButtonBrowse")->click();
    return edit->text();
  }

  QString Path(const char* name) { return QString::fromStdString((folder.path() / name).string()); }

  ScratchFolder folder;
  QString pickerTitle;
  QString pickerPrompt;
  // Starts with a mode other than the expected Directory, so the check cannot pass if the picker
  // never opened.
  QFileDialog::FileMode pickerMode = QFileDialog::AnyFile;
  QStringList pickerStartFiles;
};

TEST_F(AdvancedParamsBrowse, PicksAFolderWithATrailingSeparator) {
  const QString chosen = Browse("", [this](QFileDialog* picker) {
    picker->setDirectory(QString::fromStdString(folder.path().string()));
    picker->selectFile(Path("Data"));
    // QFileDialog declares accept as protected, while QDialog has it public. The call is virtual,
    // so the picker's own version still runs.
    static_cast<QDialog*>(picker)->accept();
  });
  EXPECT_EQ(chosen, Path("Data") + "/");
  EXPECT_EQ(pickerTitle, "Select Folder");
  EXPECT_EQ(pickerPrompt, "Folder:");
  EXPECT_EQ(pickerMode, QFileDialog::Directory);
  // Picking a folder changes only the edit; the global still holds the value from SetUp.
  EXPECT_EQ(RecoveryTargetFolder, "/home/me/Recovered Archive Files") << "settings wait for OK";
}

TEST_F(AdvancedParamsBrowse, TheRootFolderComesBackAsItself) {
  const QString chosen = Browse("", [](QFileDialog* picker) {
    picker->setDirectory("/");
    picker->selectFile("/");
    static_cast<QDialog*>(picker)->accept();
  });
  // The root already ends in a separator, so a second one must not be appended.
  EXPECT_EQ(chosen, "/");
}

TEST_F(AdvancedParamsBrowse, OpensWithTheFieldsFolderSelectedWhenItExists) {
  // The field holds the trailing separator that Browse adds, yet the selection is expected without
  // it.
  Browse(Path("Data") + "/", [](QFileDialog*) {});
  EXPECT_EQ(pickerStartFiles, QStringList{Path("Data")});
}

TEST_F(AdvancedParamsBrowse, CancelLeavesTheFieldAlone) {
  for (const QString& start : {QString(), Path("Data"), QString("/no/such/folder")}) {
    // Covers an empty field, an existing folder and a missing one, each of which must come back
    // unchanged.
    EXPECT_EQ(Browse(start, [](QFileDialog* picker) { picker->reject(); }), start);
  }
}

TEST_F(AdvancedParamsBrowse, AnEmptyFieldOrAMissingFolderGivesNoInitialSelection) {
  for (const QString& start : {QString(), QString("/no/such/folder")}) {
    Browse(start, [](QFileDialog*) {});
    // With nothing selected, a picker for folders answers its current directory. The list may
    // therefore hold an entry, and only the missing path is ruled out.
    for (const QString& file : pickerStartFiles) EXPECT_FALSE(file.startsWith("/no/such")) << file.toStdString();
  }
}

TEST(SpinEdit, BoundedBringsValuesToTheNearerBoundUnboundedTakesAnyInteger) {
  app::TSpinEdit bounded;
  bounded.SetBounds(1, 10000);
  bounded.SetValue(0);
  EXPECT_EQ(bounded.Value(), 1);
  bounded.SetValue(20000);
  EXPECT_EQ(bounded.Value(), 10000);
  app::TSpinEdit free;
  // The two ends of int show that no bounds apply until SetBounds is called.
  free.SetValue(INT_MIN);
  EXPECT_EQ(free.Value(), INT_MIN);
  free.SetValue(INT_MAX);
  EXPECT_EQ(free.Value(), INT_MAX);
  free.SetValue(0);
  // Stepping below 0 shows that zero is no hidden lower limit.
  free.stepDown();
  EXPECT_EQ(free.Value(), -1);
}

}  // namespace
