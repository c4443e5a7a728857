// The Advanced Parameters dialog's check boxes for on/off settings: where each
// stands, what it says, its place in the tab order, and that OK stores a
// click while Cancel keeps the setting.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/Grab.h"
#include "app/ModalAnswer.h"
#include "app/shell/AdvancedParamsForm.h"
#include "settings/settings.h"

namespace {

// The setting is a pointer to the global itself, so a test can change it before the dialog opens
// and read it after the dialog closes.
struct CheckBoxCase {
  const char* name;
  const char* objectName;
  const char* text;
  bool* setting;
  int page;           // of PageControl
  const char* below;  // the control it stands below
  const char* after;  // the control it follows in tab order
  QRect geometry;
};

// Lets GoogleTest name a case by its label in messages instead of dumping the bytes of the struct.
void PrintTo(const CheckBoxCase& c, std::ostream* os) { *os << c.name; }

class SettingCheckBox : public testing::TestWithParam<CheckBoxCase> {
 protected:
  // The settings are globals that outlive the test, so the value found here is put back
  // afterwards, whatever the dialog stored.
  void SetUp() override { saved_ = *GetParam().setting; }
  void TearDown() override { *GetParam().setting = saved_; }

  // Static, as is Run, so the lambdas given to Run can call it without capturing the fixture. It
  // returns null when no check box has that object name.
  static QCheckBox* Box(const QWidget& form) { return form.findChild<QCheckBox*>(GetParam().objectName); }

  // Opens the dialog as the window does, lets `act` work on it and closes it.
  static void Run(const std::function<void(QDialog*)>& act) {
    bool shown = false;
    // Armed before the dialog opens, because ShowAdvancedParams blocks until the dialog closes and
    // the work has to happen inside that call.
    testing_app::AnswerNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<app::TAdvancedParamsForm*>(modal);
      if (dialog == nullptr) return;
      shown = true;
      dialog->findChild<QTabWidget*>("PageControl")->setCurrentIndex(GetParam().page);
      act(dialog);
      // A fallback for an action that closes nothing: without it the modal call would never
      // return.
      if (dialog->isVisible()) dialog->reject();
    });
    app::ShowAdvancedParams(nullptr);
    // If no dialog of this type came up, the action never ran and its expectations were skipped in
    // silence. This check turns that into a failure.
    EXPECT_TRUE(shown);
  }

 private:
  bool saved_ = false;
};

TEST_P(SettingCheckBox, StandsOnItsPageBelowTheControlBeforeItAndFollowsItInTabOrder) {
  const CheckBoxCase& c = GetParam();
  app::TAdvancedParamsForm form;
  QCheckBox* box = Box(form);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), c.text);
  auto* pages = form.findChild<QTabWidget*>("PageControl");
  // Geometry is relative to the parent, so the positions compared below are page coordinates, not
  // dialog coordinates.
  EXPECT_EQ(box->parentWidget(), pages->widget(c.page));
  const auto* above = form.findChild<QWidget*>(c.below);
  ASSERT_NE(above, nullptr);
  // QRect counts its bottom row as part of the rectangle. The first box starts at 136 and is 17
  // high, so its bottom is 152 and the next box, at 160, stands clear of it.
  EXPECT_GT(box->geometry().top(), above->geometry().bottom());
  EXPECT_EQ(box->geometry(), c.geometry);
  // The dialog is shown and the page brought forward before the page height is read, so that the
  // height is the laid-out one.
  form.show();
  pages->setCurrentIndex(c.page);
  EXPECT_LE(box->geometry().bottom(), pages->widget(c.page)->height()) << "inside the page";
  // Labels take no focus: the next control that does is the check box.
  QWidget* next = form.findChild<QWidget*>(c.after)->nextInFocusChain();
  while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  // The control above and the one before it in tab order need not be the same: the free space box
  // stands below Label8 but follows CheckBoxAdvancedMode.
  EXPECT_EQ(next, box) << "tab order";
  testing_app::GrabWhenAsked(&form, QString("AdvancedParamsForm-") + c.name);
}

TEST_P(SettingCheckBox, ShowsTheSettingAndOkStoresAClick) {
  // Both starting values are tried, so a click has to store true as well as false. A dialog that
  // wrote a fixed value would fail one of the two rounds.
  for (const bool stored : {false, true}) {
    *GetParam().setting = stored;
    Run([stored](QDialog* dialog) {
      QCheckBox* box = Box(*dialog);
      EXPECT_EQ(box->isChecked(), stored);
      // The point lies over the small square at the left edge. The middle of a box up to 369 wide
      // could fall to the right of its text, where a check box ignores clicks.
      QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
      dialog->findChild<QPushButton*>("ButtonOk")->click();
    });
    EXPECT_EQ(*GetParam().setting, !stored);
  }
}

TEST_P(SettingCheckBox, CancelKeepsTheSetting) {
  *GetParam().setting = false;
  Run([](QDialog* dialog) {
    // The state is set directly because only the effect of Cancel matters here. The setting starts
    // as false, so a stored change would show as true.
    Box(*dialog)->setChecked(true);
    dialog->findChild<QPushButton*>("ButtonCancel")->click();
  });
  EXPECT_FALSE(*GetParam().setting);
}

// The first three boxes form a chain on page 0, each naming its predecessor as the control above
// and before it. The lambda turns the labels into test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Boxes, SettingCheckBox,
    testing::Values(CheckBoxCase{"Trim", "CheckBoxTrimFiles", "Cut each recovered file where its format ends",
                                 &RecoveryTrimFiles, 0, "EditFilenamePrefix", "EditFilenamePrefix",
                                 QRect(24, 136, 297, 17)},
                    CheckBoxCase{"Report", "CheckBoxWriteReport", "Write a report of the recovered files",
                                 &RecoveryWriteReport, 0, "CheckBoxTrimFiles", "CheckBoxTrimFiles",
                                 QRect(24, 160, 297, 17)},
                    CheckBoxCase{"OriginalNames", "CheckBoxOriginalNames",
                                 "Name recovered files after the deleted files they were", &RecoveryOriginalNames, 0,
                                 "CheckBoxWriteReport", "CheckBoxWriteReport", QRect(24, 184, 369, 17)},
                    CheckBoxCase{"FreeSpace", "CheckBoxFreeSpaceOnly", "Search only the free space of the file system",
                                 &RecoveryFreeSpaceOnly, 1, "Label8", "CheckBoxAdvancedMode",
                                 QRect(24, 240, 369, 17)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
