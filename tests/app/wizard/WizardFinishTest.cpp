// The Finish page's "Explore Recovered Files": the desktop's handler opens
// the target folder; when it cannot, a message gives the folder's full path
// as text to select.
#include <QLabel>
#include <QMessageBox>
#include <memory>

#include "WizardFixture.h"
#include "app/Grab.h"
#include "app/ModalAnswer.h"
#include "app/shell/RecordingDesktop.h"

namespace wizard_test {
namespace {

// What the message said, and whether its text can be selected.
struct TSeenBox {
  bool shown = false;
  QString caption;
  QString text;
  bool selectable = false;
};

class WizardFinish : public WizardTest {
 protected:
  // A box, being modal, is shown and answered inside the click.
  TSeenBox ClickExplore() {
    // Shared with the handler, so the handler still has a valid place to write to if it outlives
    // this call, as it may when no box comes up.
    auto seen = std::make_shared<TSeenBox>();
    testing_app::AnswerNextModal([seen](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (box == nullptr) return;
      testing_app::GrabWhenAsked(box, "box-explore-by-hand");
      seen->shown = true;
      seen->caption = box->windowTitle();
      seen->text = box->text();
      // Both flags are required, so the path can be selected with the mouse and with the keyboard
      // alike.
      seen->selectable = box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse) &&
                         box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
      box->button(QMessageBox::Ok)->click();
    }, 200);
    // Three steps lead from Start to Finish. They call the window's method and not the button,
    // where a mouse click would count only while Next is enabled, and these tests add no drive.
    Window().ButtonNextClick();
    Window().ButtonNextClick();
    Window().ButtonNextClick();
    Click("FinishButtonExplore");
    return *seen;
  }

  // Stands in for the desktop: it records what it was asked to open, and its answer decides
  // whether that counts as opened.
  testing_app::RecordingDesktop desktop_;
};

TEST_F(WizardFinish, ExploreOpensTheTargetFolderWithTheDesktopsHandler) {
  StartModules();
  // The folder must exist here; without it the page would tell the user that it has not been made
  // yet.
  std::filesystem::create_directories(OutFolder());
  const TSeenBox seen = ClickExplore();
  ASSERT_EQ(desktop_.calls.size(), 1u);
  EXPECT_EQ(desktop_.calls[0].kind, "open");
  EXPECT_EQ(desktop_.calls[0].target, QUrl::fromLocalFile(QString::fromStdString(OutFolder())).toString());
  EXPECT_FALSE(seen.shown);
}

// One reason for showing the message, with the first paragraph expected for it; the folder's path
// follows after a blank line.
struct ByHandCase {
  const char* name;
  bool folderExists;
  const char* firstLine;
};

class WizardFinishByHand : public WizardFinish, public testing::WithParamInterface<ByHandCase> {};

TEST_P(WizardFinishByHand, SaysWhyAndGivesTheFullPathToSelect) {
  StartModules();
  if (GetParam().folderExists) std::filesystem::create_directories(OutFolder());
  // The desktop refuses in both cases, so the wording depends only on whether the folder exists.
  desktop_.answer = false;
  const TSeenBox seen = ClickExplore();
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.caption, "Explore Recovered Files");
  EXPECT_EQ(seen.text, QString(GetParam().firstLine) + "\n\n" + QString::fromStdString(OutFolder()));
  EXPECT_TRUE(seen.selectable);
  EXPECT_FALSE(seen.text.contains(".exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WizardFinishByHand,
    testing::Values(ByHandCase{"NoFileManager", true,
                               "No file manager of this desktop could open the folder of recovered files. Open "
                               "it by hand; its full path is:"},
                    ByHandCase{"FolderNotMadeYet", false,
                               "The folder of recovered files does not exist yet: it is made when a recovery "
                               "starts. Its full path is:"}),
    [](const testing::TestParamInfo<ByHandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wizard_test
