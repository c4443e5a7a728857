// The Advanced Parameters dialog's "Search only the free space of the file
// system" check box on the "Drive Access" page, below "Advanced mode".

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/Grab.h"
#include "app/ModalAnswer.h"
#include "app/shell/AdvancedParamsForm.h"
#include "settings/settings.h"

namespace {

// The setting is a single global flag, saved and restored around each test so that a stored click
// does not reach the next one.
class FreeSpaceCheckBoxTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = RecoveryFreeSpaceOnly; }
  void TearDown() override { RecoveryFreeSpaceOnly = saved_; }

  // Opens the dialog as the window does and lets `act` work on it.
  void Run(const std::function<void(QDialog*)>& act) {
    bool shown = false;
    testing_app::AnswerNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<app::TAdvancedParamsForm*>(modal);
      if (dialog == nullptr) return;
      shown = true;
      act(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    app::ShowAdvancedParams(nullptr);
    // Checked after the dialog has gone, because a lambda that never ran could not report its own
    // absence.
    EXPECT_TRUE(shown);
  }

  // Static, so lambdas without captures can call it. It answers null when the box is missing.
  static QCheckBox* Box(const QWidget& form) { return form.findChild<QCheckBox*>("CheckBoxFreeSpaceOnly"); }

 private:
  bool saved_ = false;
};

TEST_F(FreeSpaceCheckBoxTest, StandsOnTheDriveAccessPageBelowTheAdvancedModeText) {
  app::TAdvancedParamsForm form;
  QCheckBox* box = Box(form);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Search only the free space of the file system");
  auto* pages = form.findChild<QTabWidget*>("PageControl");
  EXPECT_EQ(box->parentWidget(), pages->widget(1));
  const QLabel* hint = form.findChild<QLabel*>("Label8");
  // With Label8 at y 192 and 33 high, its last row is 224, and the box starts at 240.
  EXPECT_GT(box->geometry().top(), hint->geometry().bottom());
  EXPECT_EQ(box->geometry(), QRect(24, 240, 369, 17));
  form.show();
  pages->setCurrentIndex(1);
  // Read after the form is shown with this page in front, when the page has its laid-out height.
  EXPECT_LE(box->geometry().bottom(), pages->widget(1)->height()) << "inside the page";
  // Tab goes from "Advanced mode" to the new check box (labels take no focus).
  QWidget* next = form.findChild<QCheckBox*>("CheckBoxAdvancedMode")->nextInFocusChain();
  while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  // The loop above skips widgets that Tab does not stop at, so this is the next real stop.
  EXPECT_EQ(next, box) << "tab order";
  testing_app::GrabWhenAsked(&form, "AdvancedParamsForm-FreeSpace");
}

TEST_F(FreeSpaceCheckBoxTest, ShowsTheSettingAndOkStoresAClick) {
  // Starting from both values shows that a click can switch the setting on as well as off.
  for (const bool stored : {false, true}) {
    RecoveryFreeSpaceOnly = stored;
    Run([stored](QDialog* dialog) {
      dialog->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
      QCheckBox* box = Box(*dialog);
      EXPECT_EQ(box->isChecked(), stored);
      // The point hits the check mark's square; the centre of a box 369 wide might miss the text.
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
      dialog->findChild<QPushButton*>("ButtonOk")->click();
    });
    EXPECT_EQ(RecoveryFreeSpaceOnly, !stored);
  }
}

TEST_F(FreeSpaceCheckBoxTest, CancelKeepsTheSetting) {
  RecoveryFreeSpaceOnly = false;
  Run([](QDialog* dialog) {
    // Differs from the stored false, so a Cancel that stored the box would be noticed.
    Box(*dialog)->setChecked(true);
    dialog->findChild<QPushButton*>("ButtonCancel")->click();
  });
  EXPECT_FALSE(RecoveryFreeSpaceOnly);
}

}  // namespace
