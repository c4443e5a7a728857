// Every window of the program as the desktop meets it: the whole title a
// desktop shows is the window's caption, and F1 or the Help button opens the
// window's own help page.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <functional>
#include <string>

#include "WizardFixture.h"
#include "app/DesktopTitle.h"
#include "app/Grab.h"
#include "app/ModalAnswer.h"
#include "app/shell/AboutForm.h"
#include "app/shell/AdvancedParamsForm.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/HelpWindow.h"
#include "app/types/FormatPropForm.h"
#include "support/ScratchFolder.h"

namespace wizard_test {
namespace {

// Looks the window up among the application's top-level widgets on each call and skips hidden
// ones, so a help window left over from an earlier look counts as none. Returns null when no help
// window is showing.
app::THelpWindow* ShownHelpWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* help = qobject_cast<app::THelpWindow*>(window); help != nullptr && help->isVisible()) return help;
  }
  return nullptr;
}

// What a person meets in one window: its title, and the help pages that F1
// and its Help button open.
struct TWindowSeen {
  QString title;
  QString pageByKey;
  QString pageByButton;
};

// Fixture for looking at windows: it writes a small help folder, points the viewer at it, and
// records what F1 and the Help button open. SetUp only writes the pages; a test must call
// UseTestHelp before its first look.
class WizardWindows : public WizardTest {
 protected:
  void SetUp() override {
    WizardTest::SetUp();
    const char* pages[] = {"index.html", "wizard.html", "advanced-parameters.html", "recovery-scripts.html"};
    for (const char* page : pages) {
      std::string text = std::string("<h1>") + page + "</h1>";
      // Each page gets all four anchors, so a target such as wizard.html#types exists whichever
      // page is opened.
      for (const char* anchor : {"start", "types", "progress", "finish"}) text += std::string("<a name=\"") + anchor + "\"></a>";
      testing_support::WriteTextFile(help_ / "SalvixPro-help" / page, text);
    }
    testing_support::WriteTextFile(help_ / "SalvixPro-help/contents.txt", "Welcome | index.html\n");
  }
  void TearDown() override {
    // The viewer and the help file name are application-wide, so both are cleared here, before the
    // base fixture is torn down and the scratch folder goes with this object.
    app::FinalizeHelpViewer();
    app::SetApplicationHelpFile("");
    WizardTest::TearDown();
  }

  // The window's creation prefixes the help file with the program folder:
  // the test's help folder is set after it.
  void UseTestHelp() {
    Window();
    // SetUp writes the pages to the SalvixPro-help folder beside this name; no .chm file is
    // created.
    app::SetApplicationHelpFile(help_ / "SalvixPro.chm");
    app::InitHelpViewer();
  }

  // Hides the window after reading its page, so the next call reports a page only if help was
  // shown again. Without that, a Help button that did nothing would pass on the page F1 had
  // opened.
  QString HelpPageShown() {
    app::THelpWindow* help = ShownHelpWindow();
    QString page = help != nullptr ? help->CurrentPage() : QString("(no help window)");
    if (help != nullptr) help->hide();
    return page;
  }

  // Tries F1 first and the button second, each followed by its own HelpPageShown call, so the two
  // results stay independent. The activation check is an EXPECT because an ASSERT can't be used in
  // a function that returns a value.
  TWindowSeen Look(QWidget* window, const char* helpButton, const QString& picture) {
    testing_app::GrabWhenAsked(window, picture);
    TWindowSeen seen;
    seen.title = testing_app::DesktopTitle(window);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    // The key goes to the child that has the focus, as a real key press would, so the test also
    // covers F1 reaching the window from inside a control. With no focused child the window gets
    // it directly.
    QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(focus, Qt::Key_F1);
    seen.pageByKey = HelpPageShown();
    // The button is found by its object name, which must exist in the window because the result is
    // used directly.
    window->findChild<QAbstractButton*>(helpButton)->click();
    seen.pageByButton = HelpPageShown();
    return seen;
  }

  // Opens a dialog with `open`, looks at it and closes it.
  TWindowSeen LookAtDialog(const std::function<void()>& open, const char* helpButton, const QString& picture) {
    TWindowSeen seen;
    // The handler has to be in place before open() runs, since a modal dialog keeps open() from
    // returning until it is closed. The handler fills seen by reference and then rejects the
    // dialog, which lets open() return.
    testing_app::AnswerNextModal([&](QWidget* modal) {
      seen = Look(modal, helpButton, picture);
      static_cast<QDialog*>(modal)->reject();
    });
    open();
    return seen;
  }

  // Declared before help_, which is initialised from its path; members are initialised in
  // declaration order.
  testing_support::ScratchFolder helpFolder_;
  const std::filesystem::path& help_ = helpFolder_.path();
};

TEST_F(WizardWindows, MainWindowTitleIsTheWholeCaptionAndHelpFollowsThePage) {
  // The drive has 64 sectors of 512 bytes, 32768 zero bytes, and is added before UseTestHelp asks
  // for the window.
  simulated_.AddDrive('C', std::vector<std::uint8_t>(64 * 512, 0));
  UseTestHelp();
  const TWindowSeen start = Look(&Window(), "ButtonHelp", "page-1-start");
  EXPECT_EQ(start.title, "File Salvix Professional v. 1.1");
  EXPECT_EQ(start.pageByKey, "wizard.html#start");
  EXPECT_EQ(start.pageByButton, "wizard.html#start");
  Window().ButtonNextClick();
  const TWindowSeen types = Look(&Window(), "ButtonHelp", "page-2-types");
  EXPECT_EQ(types.pageByKey, "wizard.html#types");
  EXPECT_EQ(types.pageByButton, "wizard.html#types");
  Window().ButtonNextClick();
  EXPECT_EQ(Look(&Window(), "ButtonHelp", "page-3-progress").pageByKey, "wizard.html#progress");
  Window().ButtonNextClick();
  EXPECT_EQ(Look(&Window(), "ButtonHelp", "page-4-finish").pageByKey, "wizard.html#finish");
}

struct DialogCase {
  const char* name;
  // Receives the main window as parent and must show a modal dialog, because LookAtDialog waits
  // for one to answer.
  std::function<void(QWidget*)> open;
  const char* helpButton;
  const char* title;
  const char* page;
};

class WizardDialogs : public WizardWindows, public testing::WithParamInterface<DialogCase> {};

TEST_P(WizardDialogs, TitleIsTheWholeCaptionAndF1OpensThePageOfTheHelpButton) {
  UseTestHelp();
  const TWindowSeen seen = LookAtDialog([this] { GetParam().open(&Window()); }, GetParam().helpButton,
                                        QString("dialog-") + GetParam().name);
  EXPECT_EQ(seen.title, GetParam().title);
  EXPECT_EQ(seen.pageByButton, GetParam().page);
  EXPECT_EQ(seen.pageByKey, GetParam().page);
}

// Adapts the format editor to the signature DialogCase needs. The parent is ignored, and the
// values and result are dropped because the dialog is only looked at and rejected.
void OpenFormatEditor(QWidget*) {
  std::string category, title, extension, description, prefix, script;
  std::int32_t order = 0;
  bool search = false;
  (void)app::EditFormatProperties(category, title, order, extension, description, prefix, search, script);
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryDialog, WizardDialogs,
    testing::Values(DialogCase{"About", app::ShowAboutBox, "ButtonHelp", "About", "index.html"},
                    DialogCase{"AdvancedParameters", app::ShowAdvancedParams, "ButtonHelp", "Advanced Parameters",
                               "advanced-parameters.html"},
                    DialogCase{"FormatProperties", OpenFormatEditor, "Button1", "File Format Properties",
                               "recovery-scripts.html"}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wizard_test
