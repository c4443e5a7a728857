/*
 * Checks the About box from the outside: its labels and layout, its links, the ways to close it
 * and its Help button. The fixture loads the version strings before each test and releases them
 * afterwards, together with the help viewer, so a form built in a test body is gone before the
 * strings are. The recording desktop belongs to the fixture and notes what the links try to open.
 * Tests that only read properties build the form directly. Those that need the real modal box arm
 * an answer first and then call ShowAboutBox, which blocks until that answer closes the box.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/ModalAnswer.h"
#include "app/Grab.h"
#include "app/TextFit.h"
#include "app/shell/AboutForm.h"
#include "app/shell/AppLook.h"
#include "app/shell/Branding.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/LinkLabel.h"
#include "app/shell/RecordingDesktop.h"
#include "platform/VersionStrings.h"
#include "support/ScratchFolder.h"

namespace {

using testing_app::RecordingDesktop;

QString LabelText(const QWidget& form, const char* name) {
  auto* label = form.findChild<QLabel*>(name);
  // A missing label yields a marker such as "<no LabelUrl>", so a comparison fails with the name
  // in its message instead of crashing on a null pointer.
  return label == nullptr ? QString("<no %1>").arg(name) : label->text();
}

class AboutFormTest : public testing::Test {
 protected:
  void SetUp() override { ReadVersionStrings(); }
  void TearDown() override {
    ReleaseVersionStrings();
    app::FinalizeHelpViewer();
  }
  // Each test gets a new fixture, so the list of recorded calls starts empty and a changed
  // `answer` does not reach the next test.
  RecordingDesktop desktop;
};

TEST_F(AboutFormTest, ShowsTheShippedVersionStrings) {
  app::TAboutForm form;
  EXPECT_EQ(form.windowTitle(), "About");
  EXPECT_EQ(form.size(), QSize(409, 265));
  EXPECT_EQ(LabelText(form, "LabelProgramName"), "File Salvix Professional");
  EXPECT_EQ(LabelText(form, "LabelVersion"), "Version: ");
  // Version and build number are joined into one label, so this covers both strings and the fixed
  // text around them.
  EXPECT_EQ(LabelText(form, "LabelProgramVersion"), "1.1 (Build: 59)");
  EXPECT_EQ(LabelText(form, "LabelProgramDescription"), "Professional file archive recovery tool");
  EXPECT_EQ(LabelText(form, "LabelBeforeWeb"), "Web:");
  EXPECT_EQ(LabelText(form, "LabelUrl"), QString::fromStdString(app::branding::WebHost()));
  EXPECT_EQ(LabelText(form, "LabelBeforeEmail"), "E-mail:");
  EXPECT_EQ(LabelText(form, "LabelEmail"), QString::fromStdString(app::branding::SupportEmail()));
  EXPECT_EQ(LabelText(form, "LabelCopyright"), QString::fromStdString(app::branding::Copyright()));
  EXPECT_FALSE(LabelText(form, "LabelProtected").isEmpty());
  EXPECT_EQ(form.findChild<QPushButton*>("ButtonOK")->text(), "OK");
  EXPECT_EQ(form.findChild<QPushButton*>("ButtonHelp")->text(), "Help");
}

// The expected place of one control, relative to its parent widget as pos() and geometry() report
// it.
struct Place {
  const char* name;
  QRect rect;  // width 0: the control sizes to its text
};

TEST_F(AboutFormTest, ControlsStandWhereTheyBelong) {
  app::TAboutForm form;
  const Place places[] = {
      {"PanelMain", {8, 8, 281, 249}},          {"IconImageArchive", {16, 16, 64, 64}},
      {"LabelProgramName", {88, 24, 0, 0}},     {"LabelVersion", {88, 40, 0, 0}},
      {"LabelProgramVersion", {136, 40, 0, 0}}, {"LabelProgramDescription", {88, 64, 185, 33}},
      {"LabelBeforeWeb", {16, 96, 0, 0}},       {"LabelUrl", {56, 96, 0, 0}},
      {"LabelBeforeEmail", {16, 112, 0, 0}},    {"LabelEmail", {56, 112, 0, 0}},
      {"LabelCopyright", {16, 136, 213, 26}},   {"LabelProtected", {16, 168, 201, 26}},
      {"ButtonOK", {303, 8, 97, 25}},           {"ButtonHelp", {303, 232, 97, 25}},
  };
  for (const Place& place : places) {
    auto* control = form.findChild<QWidget*>(place.name);
    ASSERT_NE(control, nullptr) << place.name;
    // The size of such a control depends on the font, so only its corner is compared. LabelUrl
    // must start at (56, 96), while ButtonOK must match in all four numbers.
    if (place.rect.width() == 0) {
      EXPECT_EQ(control->pos(), place.rect.topLeft()) << place.name;
    } else {
      EXPECT_EQ(control->geometry(), place.rect) << place.name;
    }
  }
}

TEST_F(AboutFormTest, EveryTextFitsAndNothingOverlaps) {
  app::TAboutForm form;
  // Showing the form settles the final sizes and fonts, which both checks below measure.
  form.show();
  const auto problems = testing_app::TextsThatDoNotFit(&form);
  EXPECT_THAT(problems, testing::IsEmpty()) << testing_app::Describe(problems).toStdString();
  const auto overlaps = testing_app::OverlappingControls(&form);
  // The icon and the labels lie inside the panel; the buttons beside it.
  EXPECT_THAT(overlaps, testing::IsEmpty()) << testing_app::Describe(overlaps).toStdString();
  // The checks above do not end the test when they fail, so the picture is taken then too.
  testing_app::GrabWhenAsked(&form, "AboutForm");
}

TEST_F(AboutFormTest, WithoutVersionStringsTheLabelsAreEmpty) {
  // The strings must go before the form is built, because its labels are read right after
  // construction. TearDown releases them a second time, so ReleaseVersionStrings has to bear being
  // called twice.
  ReleaseVersionStrings();
  app::TAboutForm form;
  EXPECT_EQ(LabelText(form, "LabelProgramName"), "");
  EXPECT_EQ(LabelText(form, "LabelProgramDescription"), "");
  EXPECT_EQ(LabelText(form, "LabelProgramVersion"), " (Build: )");
}

TEST_F(AboutFormTest, TheProductIconShowsOnEveryOpening) {
  // The second round builds a new form in the same process, so an icon that the first form used up
  // or destroyed would be noticed.
  for (int opening = 0; opening < 2; ++opening) {
    app::TAboutForm form;
    auto* icon = form.findChild<QLabel*>("IconImageArchive");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisibleTo(&form)) << "opening " << opening;
    EXPECT_EQ(icon->pixmap().size(), QSize(64, 64));
    // Pixmaps have no comparison of their own, so the pixels are compared as images.
    EXPECT_EQ(icon->pixmap().toImage(), app::ProductIcon().pixmap(64, 64).toImage());
    EXPECT_FALSE(icon->accessibleName().isEmpty());
  }
}

TEST_F(AboutFormTest, LinksUnderlineWhileTheMouseMovesOverThemOnly) {
  app::TAboutForm form;
  form.show();
  auto* url = form.findChild<app::TLinkLabel*>("LabelUrl");
  auto* email = form.findChild<app::TLinkLabel*>("LabelEmail");
  ASSERT_NE(url, nullptr);
  ASSERT_NE(email, nullptr);
  for (app::TLinkLabel* link : {url, email}) {
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // WindowText is the palette role in which a label draws its text.
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
  }
  EXPECT_FALSE(url->font().underline());
  QTest::mouseMove(url, QPoint(3, 3));
  EXPECT_TRUE(url->font().underline());
  EXPECT_FALSE(email->font().underline());
  // The leave event is sent by hand, so the test does not depend on the platform noticing that the
  // pointer has left the label.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(url, &leave);
  EXPECT_FALSE(url->font().underline());
  QTest::mouseMove(email, QPoint(3, 3));
  EXPECT_TRUE(email->font().underline());
  EXPECT_FALSE(url->font().underline());
}

TEST_F(AboutFormTest, LinksOpenTheWebSiteAndANewMessage) {
  app::TAboutForm form;
  form.show();
  QTest::mouseClick(form.findChild<QWidget*>("LabelUrl"), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(form.findChild<QWidget*>("LabelEmail"), Qt::LeftButton, {}, QPoint(3, 3));
  // The size is asserted because the lines below index the list; a missing call ends the test
  // here. The order follows the clicks, web site first.
  ASSERT_EQ(desktop.calls.size(), 2u);
  EXPECT_EQ(desktop.calls[0].target, QString::fromStdString(app::branding::WebAddress()));
  EXPECT_EQ(desktop.calls[1].target, QString::fromStdString("mailto:" + app::branding::SupportEmail()));
  EXPECT_TRUE(form.isVisible());
}

TEST_F(AboutFormTest, ALinkThatCannotOpenReportsAndTheBoxStaysOpen) {
  // Makes the desktop report that opening failed, which leads to the message box.
  desktop.answer = false;
  app::TAboutForm form;
  form.show();
  QString text;
  // Must be armed before the click, since the click does not return until the message box is
  // answered. If no box comes up, `text` stays empty and the comparison fails.
  testing_app::AnswerNextMessageBox("OK", nullptr, &text);
  QTest::mouseClick(form.findChild<QWidget*>("LabelUrl"), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(text, QString("Unable to execute external program \"%1\".")
                      .arg(QString::fromStdString(app::branding::WebAddress())));
  EXPECT_TRUE(form.isVisible());
}

// Closes the About box opened by ShowAboutBox with `close`, answering false
// when the box did not come up or did not go away.
bool OpensAndCloses(const std::function<void(QDialog*)>& close) {
  bool shown = false;
  testing_app::AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<app::TAboutForm*>(modal);
    if (box == nullptr) return;
    shown = true;
    close(box);
  });
  app::ShowAboutBox(nullptr);
  // Read after ShowAboutBox has returned, when no modal window may be left.
  return shown && QApplication::activeModalWidget() == nullptr;
}

TEST_F(AboutFormTest, OpensCentredOnTheMainWindow) {
  QWidget mainWindow;
  mainWindow.setGeometry(200, 150, 584, 392);
  mainWindow.show();
  QPoint centre;
  testing_app::AnswerNextModal([&](QWidget* modal) {
    // Taken before accept(), while the box still stands where it was opened. If no box appeared,
    // `centre` would stay at (0, 0), far from the window's centre.
    centre = modal->frameGeometry().center();
    static_cast<QDialog*>(modal)->accept();
  });
  app::ShowAboutBox(&mainWindow);
  // The distance is the sum of the horizontal and vertical offsets and leaves room for rounding: 2
  // and 2 pass, 3 and 2 do not.
  EXPECT_LE((centre - mainWindow.frameGeometry().center()).manhattanLength(), 4);
}

TEST_F(AboutFormTest, OkEnterEscAndTheCloseBoxCloseTheBox) {
  EXPECT_TRUE(OpensAndCloses([](QDialog* box) { box->findChild<QPushButton*>("ButtonOK")->click(); }));
  // The key goes to the box itself, not to a button, so this checks how the dialog handles it.
  EXPECT_TRUE(OpensAndCloses([](QDialog* box) { QTest::keyClick(box, Qt::Key_Return); }));
  EXPECT_TRUE(OpensAndCloses([](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); }));
  EXPECT_TRUE(OpensAndCloses([](QDialog* box) { box->close(); }));
}

TEST_F(AboutFormTest, HelpOpensTheContentsAndTheBoxStaysOpen) {
  testing_support::ScratchFolder folder;
  // Only the page in the "SalvixPro-help" folder is written; the .chm path set next names a file
  // in the same folder that the test does not create.
  testing_support::WriteTextFile(folder / "SalvixPro-help/index.html", "<h1>Contents</h1>");
  app::SetApplicationHelpFile(folder / "SalvixPro.chm");
  app::InitHelpViewer();
  bool stillOpen = false;
  bool helpTakesInput = false;
  QWidget* help = nullptr;
  testing_app::AnswerNextModal([&](QWidget* modal) {
    modal->findChild<QPushButton*>("ButtonHelp")->click();
    // The box must still be the active modal window after the click, so help may neither close it
    // nor become modal itself.
    stillOpen = modal->isVisible() && QApplication::activeModalWidget() == modal;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() == "HelpWindow" && window->isVisible()) help = window;
    }
    // A modal box blocks every window but its own transients.
    helpTakesInput = help != nullptr && help->windowHandle()->transientParent() == modal->windowHandle();
    // Comes last because closing the box ends ShowAboutBox; everything about the open box has to
    // be recorded by then.
    static_cast<QDialog*>(modal)->accept();
  });
  app::ShowAboutBox(nullptr);
  EXPECT_TRUE(stillOpen);
  EXPECT_NE(help, nullptr);
  EXPECT_TRUE(helpTakesInput);
  // The help file path is program-wide and outlives this test, so it is replaced before the next
  // one runs.
  app::SetApplicationHelpFile("");
}

}  // namespace
