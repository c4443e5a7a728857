/*
 * Drives the help viewer against a small help folder in scratch space, following a choice in the
 * contents tree to the page view and a page change back to the tree. The fixture names a
 * SalvixPro.chm that it never creates, because the viewer reads the SalvixPro-help folder beside
 * that name. Viewer state and the help file name are process-wide, so each fixture test calls
 * InitHelpViewer itself and the tear-down undoes both. The folder rule and the contents parser are
 * checked apart, with plain strings and no window.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTextBrowser>
#include <QTreeWidget>
#include <string>

#include "app/ModalAnswer.h"
#include "app/shell/SeenMessageBox.h"
#include "app/shell/HelpContents.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/HelpWindow.h"
#include "support/ScratchFolder.h"

namespace {

using testing_support::ScratchFolder;
using testing_support::WriteTextFile;

// Takes the first help window that is visible. A null answer means that none is shown, not that
// none exists, since a hidden window is passed over.
app::THelpWindow* ShownHelpWindow() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* help = qobject_cast<app::THelpWindow*>(window); help != nullptr && help->isVisible()) return help;
  }
  return nullptr;
}

class HelpViewerTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteTextFile(folder / "SalvixPro-help/index.html", "<h1>Contents</h1><a href=\"start.html\">Start</a>");
    WriteTextFile(folder / "SalvixPro-help/start.html",
                  "<h1>The Start page</h1><p><a name=\"drives\"></a>Drives</p><a href=\"index.html\">Back</a>");
    // A bar separates title from page, and two spaces of indent make one level. Indents of 0, 0, 2
    // and 4 give two top-level items, with The Start page below The wizard and The drives below
    // that. The wizard has no bar and so no page of its own.
    WriteTextFile(folder / "SalvixPro-help/contents.txt",
                  "Welcome | index.html\nThe wizard\n  The Start page | start.html\n    The drives | start.html#drives\n");
    app::SetApplicationHelpFile(folder / "SalvixPro.chm");
  }
  void TearDown() override {
    // Runs while the scratch folder still exists, as the fixture's members are destroyed only
    // after TearDown. One test has already finalised the viewer by then, so a second call has to
    // be harmless.
    app::FinalizeHelpViewer();
    app::SetApplicationHelpFile("");
  }

  ScratchFolder folder;
};

TEST_F(HelpViewerTest, ShowsTheTableOfContentsAtTheFirstPage) {
  app::InitHelpViewer();
  ASSERT_TRUE(app::HelpViewerReady());
  app::ShowHelpContents();
  app::THelpWindow* window = ShownHelpWindow();
  ASSERT_NE(window, nullptr);
  auto* tree = window->findChild<QTreeWidget*>("HelpContentsTree");
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Welcome");
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "The Start page");
  EXPECT_EQ(window->CurrentPage(), "index.html");
  EXPECT_THAT(window->findChild<QTextBrowser*>("HelpPageView")->toPlainText().toStdString(),
              testing::HasSubstr("Contents"));
  EXPECT_FALSE(window->findChild<QTextBrowser*>("HelpPageView")->accessibleName().isEmpty());

  // Changing the current item is enough to load its page. No click is simulated and no event loop
  // runs before the check, so the page must change within this call.
  tree->setCurrentItem(tree->topLevelItem(1)->child(0));
  EXPECT_EQ(window->CurrentPage(), "start.html");
  // A topic at an anchor shows its page there and stays the chosen topic.
  QTreeWidgetItem* drives = tree->topLevelItem(1)->child(0)->child(0);
  tree->setCurrentItem(drives);
  auto* view = window->findChild<QTextBrowser*>("HelpPageView");
  EXPECT_EQ(view->source().fileName(), "start.html");
  EXPECT_EQ(view->source().fragment(), "drives");
  // The parent topic shows the same start.html without the anchor. If the tree were matched by
  // file name alone, the selection would jump up to The Start page.
  EXPECT_EQ(tree->currentItem(), drives);
  // A link inside a page moves the tree along.
  view->setSource(QUrl::fromLocalFile(QString::fromStdString(folder / "SalvixPro-help/index.html")));
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  // Asking again brings the same window back at the table of contents.
  app::ShowHelpContents();
  // Comparing pointers proves that the open window is reused. The page check after it shows that
  // the view went back to the first page as well.
  EXPECT_EQ(ShownHelpWindow(), window);
  EXPECT_EQ(window->CurrentPage(), "index.html");
}

// A window's own page, at its anchor, with its topic chosen in the contents;
// a page that is missing gives the first page.
TEST_F(HelpViewerTest, ShowsAPageAtItsAnchorWithItsTopicChosen) {
  app::InitHelpViewer();
  app::ShowHelpPage("start.html#drives");
  app::THelpWindow* window = ShownHelpWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentPage(), "start.html#drives");
  auto* tree = window->findChild<QTreeWidget*>("HelpContentsTree");
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), "The drives");
  app::ShowHelpPage("start.html");
  // The same file without its anchor belongs to another topic, so the whole page string, anchor
  // included, decides which item is chosen.
  EXPECT_EQ(tree->currentItem()->text(0), "The Start page");
  app::ShowHelpPage("missing.html");
  EXPECT_EQ(window->CurrentPage(), "index.html");
}

TEST_F(HelpViewerTest, HelpWindowsCloseAtTearDown) {
  app::InitHelpViewer();
  app::ShowHelpContents();
  ASSERT_NE(ShownHelpWindow(), nullptr);
  // The help folder is still in place for the second request below, so it is the finalised viewer
  // that keeps the window from coming back, not missing help.
  app::FinalizeHelpViewer();
  EXPECT_EQ(ShownHelpWindow(), nullptr);
  app::ShowHelpContents();
  EXPECT_EQ(ShownHelpWindow(), nullptr);
}

TEST_F(HelpViewerTest, MissingHelpShowsNothingAndSaysNothing) {
  app::InitHelpViewer();
  // The name changes after set-up and must take effect without another InitHelpViewer. It leads to
  // Elsewhere-help, a folder the fixture never writes.
  app::SetApplicationHelpFile(folder / "Elsewhere.chm");
  app::ShowHelpContents();
  EXPECT_EQ(ShownHelpWindow(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HelpViewerTest, AViewerThatCannotBeSetUpWarnsOnceAndHelpDoesNothing) {
  testing_app::SeenMessageBox seen;
  // The answer has to be armed first, because InitHelpViewer does not return until its modal
  // warning is closed.
  testing_app::RecordNextMessageBoxAndPressOk(seen);
  // The function passed in takes the place of the usual set-up step, and its false answer counts
  // as a failed set-up.
  app::InitHelpViewer([] { return false; });
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.caption, "Warning!");
  EXPECT_EQ(seen.text, "Unable to view HTML help (*.chm). Update windows help system. Get new \"HHCTRL.OCX\" library.");
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_FALSE(app::HelpViewerReady());

  // The warning belongs to set-up alone. Only one answer was armed, so these requests have to
  // return without raising a box of their own.
  app::ShowHelpContents();
  app::ShowHelpContents();
  EXPECT_EQ(ShownHelpWindow(), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(HelpViewerTest, TheUsualSetUpNeedsAWidgetApplication) {
  EXPECT_TRUE(app::WidgetApplicationPresent());
  app::InitHelpViewer();
  EXPECT_TRUE(app::HelpViewerReady());
}

struct FolderCase {
  std::string helpFile;
  std::string folder;
};

class HelpFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(HelpFolder, IsTheHelpFileWithoutExtensionAndDashHelp) {
  EXPECT_EQ(app::HelpFolderOf(GetParam().helpFile), GetParam().folder);
}

// Only a dot after the last slash starts an extension. In /opt/sal.vix/bin/Manual the dot is part
// of a folder name, so the whole path stays and -help/ is added to it. An empty name still gives a
// relative folder.
INSTANTIATE_TEST_SUITE_P(Cases, HelpFolder,
                         testing::Values(FolderCase{"SalvixPro.chm", "SalvixPro-help/"},
                                         FolderCase{"/opt/salvix/bin/SalvixPro.chm", "/opt/salvix/bin/SalvixPro-help/"},
                                         FolderCase{"/opt/sal.vix/bin/Manual", "/opt/sal.vix/bin/Manual-help/"},
                                         FolderCase{"", "-help/"}));

// The comment line and both blank lines yield no topic, which leaves five. Blanks around the bar
// and the carriage return are trimmed. Deep is indented by six spaces, which would be level 3, but
// its predecessor is at level 1, so it is held to level 2.
TEST(HelpContents, ReadsTitlesPagesAndLevels) {
  const auto topics = app::ParseHelpContents(
      "# comment\n\nWelcome | index.html\nThe wizard\n  Start page |start.html\n      Deep | deep.html\n"
      "Troubleshooting | trouble.html#full \r\n   \n");
  ASSERT_EQ(topics.size(), 5u);
  EXPECT_EQ(topics[0].Title, "Welcome");
  EXPECT_EQ(topics[0].Page, "index.html");
  EXPECT_EQ(topics[1].Title, "The wizard");
  EXPECT_EQ(topics[1].Page, "");
  EXPECT_EQ(topics[2].Depth, 1);
  EXPECT_EQ(topics[2].Page, "start.html");
  EXPECT_EQ(topics[3].Depth, 2) << "a level is never skipped";
  EXPECT_EQ(topics[4].Depth, 0);
  EXPECT_EQ(topics[4].Page, "trouble.html#full");
}

}  // namespace
