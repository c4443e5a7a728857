// The Advanced Parameters dialog's "Cut each recovered file where its format
// ends" check box on the "Folders and Naming" page, below the prefix.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/Grab.h"
#include "app/ModalAnswer.h"
#include "app/shell/AdvancedParamsForm.h"
#include "settings/settings.h"

namespace {

// RecoveryTrimFiles is a global that the dialog writes, so its value is saved before each test and
// put back afterwards, even when an assertion ends the test early.
class TrimCheckBoxTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = RecoveryTrimFiles; }
  void TearDown() override { RecoveryTrimFiles = saved_; }

  static QCheckBox* Box(const QWidget& form) { return form.findChild<QCheckBox*>("CheckBoxTrimFiles"); }

  // Opens the dialog as the window does, lets `act` work on it and closes it.
  static void Run(const std::function<void(QDialog*)>& act) {
    // Stays false if no modal of the expected type appears, which makes Run fail instead of
    // passing without having called act.
    bool shown = false;
    // The answer has to be registered first, because ShowAdvancedParams does not return until its
    // modal dialog is closed.
    testing_app::AnswerNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<app::TAdvancedParamsForm*>(modal);
      if (dialog == nullptr) return;
      shown = true;
      act(dialog);
      // An act that leaves the dialog open would otherwise keep the modal loop running.
      if (dialog->isVisible()) dialog->reject();
    });
    app::ShowAdvancedParams(nullptr);
    EXPECT_TRUE(shown);
  }

 private:
  bool saved_ = false;
};

TEST_F(TrimCheckBoxTest, StandsOnTheFoldersPageBelowThePrefixAndFollowsItInTabOrder) {
  app::TAdvancedParamsForm form;
  QCheckBox* box = Box(form);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Cut each recovered file where its format ends");
  auto* pages = form.findChild<QTabWidget*>("PageControl");
  EXPECT_EQ(box->parentWidget(), pages->widget(0));
  const QLineEdit* prefix = form.findChild<QLineEdit*>("EditFilenamePrefix");
  EXPECT_GT(box->geometry().top(), prefix->geometry().bottom());
  // The geometry is relative to the page, the box's parent, not to the dialog.
  EXPECT_EQ(box->geometry(), QRect(24, 136, 297, 17));
  form.show();
  EXPECT_LE(box->geometry().bottom(), pages->widget(0)->height()) << "inside the page";
  // The focus chain also holds widgets that Tab skips, such as labels, so the walk goes on to the
  // first one that accepts Tab focus.
  QWidget* next = prefix->nextInFocusChain();
  while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  EXPECT_EQ(next, box) << "tab order";
  testing_app::GrabWhenAsked(&form, "AdvancedParamsForm-Trim");
}

TEST_F(TrimCheckBoxTest, ShowsTheSettingAndOkStoresAClick) {
  // Both starting values are needed: false must become true and true must become false, which a
  // dialog that ignores the stored value would fail.
  for (const bool stored : {false, true}) {
    RecoveryTrimFiles = stored;
    Run([stored](QDialog* dialog) {
      QCheckBox* box = Box(*dialog);
      EXPECT_EQ(box->isChecked(), stored);
      // Aims at the indicator at the left edge; without a position the click would go to the
      // centre of the widget, which may lie beyond the text.
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
      dialog->findChild<QPushButton*>("ButtonOk")->click();
    });
    EXPECT_EQ(RecoveryTrimFiles, !stored);
  }
}

TEST_F(TrimCheckBoxTest, CancelKeepsTheSetting) {
  RecoveryTrimFiles = false;
  Run([](QDialog* dialog) {
    Box(*dialog)->setChecked(true);
    dialog->findChild<QPushButton*>("ButtonCancel")->click();
  });
  EXPECT_FALSE(RecoveryTrimFiles);
}

}  // namespace
