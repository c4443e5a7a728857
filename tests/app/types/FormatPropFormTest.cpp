// The File Format Properties dialog and EditFormatProperties.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>
#include <functional>
#include <limits>
#include <string>

#include "app/ModalAnswer.h"
#include "app/shell/SpinEdit.h"
#include "app/types/FormatPropForm.h"

using app::TFormatPropForm;

namespace {

// The eight values EditFormatProperties edits.
struct Values {
  // The defaults double as the reference: a test that expects no change compares its values with a
  // fresh Values{}.
  std::string Category = "Pictures";
  std::string Title = "PNG";
  std::int32_t Order = 40;
  std::string FileExtension = "png";
  std::string TypeDescription = "Portable Network Graphics";
  std::string FilePrefix = "image";
  bool Search = true;
  // Mixes nothing but CR LF breaks, the form in which a script is handed back; the memo shows the
  // same break as a single LF.
  std::string ScanBytes = "0=#$89,1=#$50\r\n0=#1";
  bool operator==(const Values&) const = default;
};

// Opens the dialog on `values`, lets `act` work on it while it is shown.
bool Edit(Values& v, std::function<void(TFormatPropForm&)> act) {
  // Registered before the dialog opens, since EditFormatProperties blocks until it closes. The
  // callback keeps its own copy of act.
  testing_app::AnswerNextModal([act](QWidget* modal) {
    auto* form = qobject_cast<TFormatPropForm*>(modal);
    ASSERT_NE(form, nullptr);
    // The global pointer must name this very dialog while it is open; other tests check that it is
    // null again afterwards.
    ASSERT_EQ(form, app::FormatPropForm);
    act(*form);
    if (form->isVisible()) form->reject();  // a failed check must not leave it open
  });
  // The fields go in by reference, so an accepted dialog writes straight into v. The result is
  // true for OK and false for every other way of closing tested here.
  return app::EditFormatProperties(v.Category, v.Title, v.Order, v.FileExtension, v.TypeDescription,
                                   v.FilePrefix, v.Search, v.ScanBytes);
}

// Counts hidden dialogs too, so it finds one that was closed but not destroyed.
int FormsAlive() {
  int count = 0;
  for (QWidget* widget : QApplication::allWidgets()) count += qobject_cast<TFormatPropForm*>(widget) != nullptr;
  return count;
}

// Each new value differs from the default in Values, so a field that is not written back on OK, or
// is written on cancel, shows up in the comparison.
void ChangeEverything(TFormatPropForm& form) {
  form.EditCategory->setText("Other");
  form.EditFileFormat->setText("Changed");
  form.SpinEditOrder->SetValue(-7);
  form.EditFileExtension->setText("chg");
  form.EditDescription->setText("changed");
  form.EditPrefix->setText("c");
  form.CheckBoxSearch->setChecked(false);
  form.MemoRecoverySequence->setPlainText("0=#2");
}

TEST(FormatPropForm, ControlsStandWhereTheyBelongWithTheirLabels) {
  TFormatPropForm form;
  EXPECT_EQ(form.windowTitle(), "File Format Properties");
  EXPECT_EQ(form.size(), QSize(418, 399));
  // Equal minimum and maximum sizes make the dialog impossible to resize, so fixed positions stay
  // valid.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  struct Place {
    QWidget* Control;
    const char* Name;
    QRect Geometry;
    // Null for a control that has no label of its own, such as the buttons and the check box.
    const char* Label;
  };
  const Place places[] = {
      {form.EditCategory, "EditCategory", {120, 24, 233, 21}, "Category:"},
      {form.EditFileFormat, "EditFileFormat", {120, 50, 65, 21}, "File Format Title:"},
      {form.SpinEditOrder, "SpinEditOrder", {120, 80, 65, 22}, "Recovery Order:"},
      {form.EditFileExtension, "EditFileExtension", {120, 112, 65, 21}, "FileExtension:"},
      {form.EditDescription, "EditDescription", {120, 136, 289, 21}, "Description:"},
      {form.EditPrefix, "EditPrefix", {120, 160, 65, 21}, "Prefix:"},
      {form.CheckBoxSearch, "CheckBoxSearch", {120, 184, 185, 17}, nullptr},
      {form.MemoRecoverySequence, "MemoRecoverySequence", {8, 216, 401, 129}, "Recovery script:"},
      {form.OkButton, "OkButton", {112, 368, 89, 23}, nullptr},
      {form.CancelButton, "CancelButton", {208, 368, 89, 23}, nullptr},
      {form.HelpButton, "Button1", {320, 368, 89, 23}, nullptr},
  };
  for (const Place& place : places) {
    EXPECT_EQ(place.Control->objectName(), place.Name);
    // Mapped to the dialog, so the position holds whatever the control's direct parent is.
    const QRect inDialog(place.Control->mapTo(&form, QPoint(0, 0)), place.Control->size());
    EXPECT_EQ(inDialog, place.Geometry) << place.Name;
    if (place.Label == nullptr) continue;
    const QLabel* label = nullptr;
    for (const QLabel* candidate : form.findChildren<QLabel*>()) {
      // A label belongs to a control through its buddy, not through its position or text.
      if (candidate->buddy() == place.Control) label = candidate;
    }
    ASSERT_NE(label, nullptr) << place.Name;
    EXPECT_EQ(label->text(), place.Label);
    EXPECT_EQ(label->x(), 8) << place.Name;
  }
  EXPECT_EQ(form.CheckBoxSearch->text(), "Search?");
  EXPECT_EQ(form.OkButton->text(), "&OK");
  EXPECT_EQ(form.CancelButton->text(), "&Cancel");
  EXPECT_EQ(form.HelpButton->text(), "&Help");
  EXPECT_TRUE(form.OkButton->isDefault());
  // QFontInfo describes the font actually in use, whereas QFont only repeats what was asked for.
  EXPECT_TRUE(QFontInfo(form.MemoRecoverySequence->font()).fixedPitch());
}

// The system's fixed font is proportional on some machines; the memo names its
// face, and the face it gets is that one (a dependency of the program).
TEST(FormatPropForm, ScriptMemoAsksForDejaVuSansMonoAsATypeWriterFace) {
  TFormatPropForm form;
  const QFont asked = form.MemoRecoverySequence->font();
  EXPECT_EQ(asked.family(), "DejaVu Sans Mono");
  EXPECT_EQ(asked.styleHint(), QFont::TypeWriter);
  EXPECT_TRUE(asked.fixedPitch());
  // The request alone would pass on a machine without the font; this checks the face it resolves
  // to.
  const QFontInfo got(asked);
  EXPECT_EQ(got.family(), "DejaVu Sans Mono");
  EXPECT_TRUE(got.fixedPitch());
}

TEST(FormatPropForm, TheScriptLabelStandsAboveTheMemo) {
  TFormatPropForm form;
  int found = 0;
  for (const QLabel* label : form.findChildren<QLabel*>()) {
    if (label->buddy() != form.MemoRecoverySequence) continue;
    ++found;
    // The memo starts at y = 216, so the label stands 16 pixels above it.
    EXPECT_EQ(label->pos(), QPoint(8, 200));
  }
  // Without the count the test would pass if no label had the memo as its buddy.
  EXPECT_EQ(found, 1);
}

TEST(FormatPropForm, TabFollowsTheFieldsThenTheButtons) {
  Values v;
  std::vector<std::string> seen;
  Edit(v, [&seen](TFormatPropForm& form) {
    // The first field takes the focus once the dialog is the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ASSERT_NE(form.focusWidget(), nullptr);
    seen.push_back(form.focusWidget()->objectName().toStdString());
    // Eleven controls take the focus, so eleven Tabs after the first reading must end on
    // EditCategory again. The memo is among them, so Tab has to leave it and not insert a tab
    // character.
    for (int i = 0; i < 11; ++i) {
      // The key goes to whichever widget has the focus at that moment, so each step starts where
      // the last one ended.
      QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
      seen.push_back(form.focusWidget()->objectName().toStdString());
    }
    form.reject();
  });
  // The spin box's focus is on its inner line edit.
  for (std::string& name : seen) {
    if (name == "qt_spinbox_lineedit") name = "SpinEditOrder";
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"EditCategory", "EditFileFormat", "SpinEditOrder",
                                            "EditFileExtension", "EditDescription", "EditPrefix",
                                            "CheckBoxSearch", "MemoRecoverySequence", "OkButton",
                                            "CancelButton", "Button1", "EditCategory"}));
}

TEST(FormatPropForm, ShowsTheEightValues) {
  Values v;
  // Starts with values unlike the expected ones, so the test fails if the callback does not run.
  Values shown{"", "", 0, "", "", "", false, ""};
  Edit(v, [&shown](TFormatPropForm& form) {
    shown = {form.EditCategory->text().toStdString(), form.EditFileFormat->text().toStdString(),
             form.SpinEditOrder->Value(), form.EditFileExtension->text().toStdString(),
             form.EditDescription->text().toStdString(), form.EditPrefix->text().toStdString(),
             form.CheckBoxSearch->isChecked(), form.MemoRecoverySequence->toPlainText().toStdString()};
    form.reject();
  });
  Values expected;
  // toPlainText separates lines with LF, so the stored CR LF is expected back without its CR.
  expected.ScanBytes = "0=#$89,1=#$50\n0=#1";
  EXPECT_EQ(shown, expected);
}

TEST(FormatPropForm, OkWithNothingChangedGivesTheValuesBack) {
  Values v;
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) { form.OkButton->click(); }));
  // Includes the script: it was shown with LF and must return with its CR LF, or merely opening
  // the dialog and pressing OK would alter the data.
  EXPECT_EQ(v, Values{});
}

TEST(FormatPropForm, OkGivesBackWhatWasTyped) {
  Values v;
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    ChangeEverything(form);
    form.OkButton->click();
  }));
  EXPECT_EQ(v, (Values{"Other", "Changed", -7, "chg", "changed", "c", false, "0=#2"}));
  EXPECT_EQ(app::FormatPropForm, nullptr);
  // Checked after Edit has returned: the dialog must be destroyed by then, not just hidden.
  EXPECT_EQ(FormsAlive(), 0);
}

TEST(FormatPropForm, EnterInAnEditIsOk) {
  Values v;
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    form.EditPrefix->setText("typed");
    // The line edit leaves Return to the dialog, which presses its default button, OK.
    QTest::keyClick(form.EditPrefix, Qt::Key_Return);
  }));
  EXPECT_EQ(v.FilePrefix, "typed");
}

TEST(FormatPropForm, EnterInTheScriptIsANewLine) {
  Values v;
  v.ScanBytes = "";
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    form.MemoRecoverySequence->setFocus();
    QTest::keyClicks(form.MemoRecoverySequence, "0=#1");
    QTest::keyClick(form.MemoRecoverySequence, Qt::Key_Return);
    QTest::keyClicks(form.MemoRecoverySequence, "0=#2");
    // Return must stay in the memo; had it reached the default button, the dialog would be closed
    // by now.
    ASSERT_TRUE(form.isVisible());
    form.OkButton->click();
  }));
  EXPECT_EQ(v.ScanBytes, "0=#1\r\n0=#2");
}

// One way of leaving the dialog without OK; Close is run on the open dialog after every field has
// been changed.
struct Closing {
  const char* Name;
  std::function<void(TFormatPropForm&)> Close;
};

class FormatPropFormClosing : public testing::TestWithParam<Closing> {};

TEST_P(FormatPropFormClosing, ChangesNothingAndDestroysTheDialog) {
  Values v;
  EXPECT_FALSE(Edit(v, [](TFormatPropForm& form) {
    ChangeEverything(form);
    // GetParam() is static, so the lambda can call it without capturing the test.
    GetParam().Close(form);
  }));
  EXPECT_EQ(v, Values{});
  EXPECT_EQ(app::FormatPropForm, nullptr);
  EXPECT_EQ(FormsAlive(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatPropFormClosing,
    testing::Values(Closing{"CancelButton", [](TFormatPropForm& f) { f.CancelButton->click(); }},
                    Closing{"Escape", [](TFormatPropForm& f) { QTest::keyClick(f.EditCategory, Qt::Key_Escape); }},
                    Closing{"CloseBox", [](TFormatPropForm& f) { f.close(); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FormatPropForm, HelpLeavesTheDialogOpen) {
  Values v;
  bool openAfterHelp = false;
  Edit(v, [&openAfterHelp](TFormatPropForm& form) {
    form.HelpButton->click();
    // Lets events queued by the click run first, so that a delayed close would be noticed.
    QApplication::processEvents();
    openAfterHelp = form.isVisible();
    form.reject();
  });
  EXPECT_TRUE(openAfterHelp);
}

// A script as stored, as the memo shows it with LF breaks, and as it comes back after OK with CR
// LF breaks.
struct ScriptRoundTrip {
  const char* Name;
  const char* Stored;
  const char* Shown;
  const char* ReadBack;
};

class FormatPropFormScript : public testing::TestWithParam<ScriptRoundTrip> {};

TEST_P(FormatPropFormScript, ShowsEveryLineBreakAndReadsBackCrLf) {
  Values v;
  v.ScanBytes = GetParam().Stored;
  std::string shown;
  EXPECT_TRUE(Edit(v, [&shown](TFormatPropForm& form) {
    // toPlainText would turn a non-breaking space into an ordinary one. The raw text keeps it, but
    // separates lines with U+2029, which is replaced by LF for the comparison.
    shown = form.MemoRecoverySequence->document()->toRawText().replace(QChar::ParagraphSeparator, '\n').toStdString();
    form.OkButton->click();
  }));
  EXPECT_EQ(shown, GetParam().Shown);
  EXPECT_EQ(v.ScanBytes, GetParam().ReadBack);
}

// LF, CR LF and a lone CR each count as one break, so the first row shows four lines and returns
// three CR LF pairs. Empty lines and a break at the end are kept, and no break is added where
// there was none. In the non-breaking space row, the escape \xA0 ends at the # because that is not
// a hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatPropFormScript,
    testing::Values(
        ScriptRoundTrip{"MixedBreaks", "0=#1\n1=#2\r\n2=#3\r3=#4", "0=#1\n1=#2\n2=#3\n3=#4",
                        "0=#1\r\n1=#2\r\n2=#3\r\n3=#4"},
        ScriptRoundTrip{"LoneLf", "0=#80,1=#75\n0=#1", "0=#80,1=#75\n0=#1", "0=#80,1=#75\r\n0=#1"},
        ScriptRoundTrip{"EmptyLinesStay", "0=#1\r\n\r\n0=#2", "0=#1\n\n0=#2", "0=#1\r\n\r\n0=#2"},
        ScriptRoundTrip{"TrailingBreakStaysOneBreak", "0=#1\r\n", "0=#1\n", "0=#1\r\n"},
        ScriptRoundTrip{"BlanksAndTabsStay", " 0 = #1 ,\t1=#2 ", " 0 = #1 ,\t1=#2 ", " 0 = #1 ,\t1=#2 "},
        ScriptRoundTrip{"NonBreakingSpaceStays", "0=\xC2\xA0#1", "0=\xC2\xA0#1", "0=\xC2\xA0#1"},
        ScriptRoundTrip{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FormatPropForm, TitleTypingStopsAtFiftyCharacters) {
  Values v;
  v.Title = "";
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    form.EditFileFormat->setFocus();
    // The limit cuts off the last ten of the sixty keys.
    QTest::keyClicks(form.EditFileFormat, QString(60, 'x'));
    form.OkButton->click();
  }));
  EXPECT_EQ(v.Title, std::string(50, 'x'));
}

// The limit of fifty applies to typing, not to a title that is already longer: both z are refused
// at 70 characters, and Backspace then leaves 69.
TEST(FormatPropForm, ALongerTitleFromTheCatalogueStaysWholeAndCanBeShortened) {
  Values v;
  v.Title = std::string(70, 'y');
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    form.EditFileFormat->setFocus();
    // Moves the cursor to the end and drops any selection, which the typed letters would otherwise
    // replace.
    form.EditFileFormat->end(false);
    QTest::keyClicks(form.EditFileFormat, "zz");
    QTest::keyClick(form.EditFileFormat, Qt::Key_Backspace);
    form.OkButton->click();
  }));
  EXPECT_EQ(v.Title, std::string(69, 'y'));
}

// Both ends of the 32-bit range must pass through the control unchanged, once as a set value and
// once typed in.
TEST(FormatPropForm, TheOrderHasNoBounds) {
  for (const std::int32_t order : {std::numeric_limits<std::int32_t>::min(), -1, 0, 100000,
                                   std::numeric_limits<std::int32_t>::max()}) {
    Values v;
    v.Order = order;
    EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) { form.OkButton->click(); }));
    EXPECT_EQ(v.Order, order);
  }
  Values v;
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    form.SpinEditOrder->setFocus();
    // The typed number has to replace the old order, not join it.
    form.SpinEditOrder->selectAll();
    QTest::keyClicks(form.SpinEditOrder, "-2147483648");
    form.OkButton->click();
  }));
  EXPECT_EQ(v.Order, std::numeric_limits<std::int32_t>::min());
}

// The text counts as a whole: "12a" gives 0, not 12, and a sign without digits gives 0 too.
TEST(FormatPropForm, AnOrderThatIsNotAnIntegerIsZero) {
  for (const char* typed : {"", "-", "+", "12a", "x"}) {
    Values v;
    EXPECT_TRUE(Edit(v, [typed](TFormatPropForm& form) {
      form.SpinEditOrder->setFocus();
      form.SpinEditOrder->selectAll();
      // Needed for the empty case, where no key follows that would replace the selected old
      // number.
      QTest::keyClick(form.SpinEditOrder, Qt::Key_Delete);
      QTest::keyClicks(form.SpinEditOrder, typed);
      form.OkButton->setFocus();  // as a mouse click on OK moves it
      form.OkButton->click();
    }));
    EXPECT_EQ(v.Order, 0) << typed;
  }
}

TEST(FormatPropForm, NothingIsValidated) {
  Values v;
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    for (QLineEdit* edit : {form.EditCategory, form.EditFileFormat, form.EditFileExtension,
                            form.EditDescription, form.EditPrefix}) {
      edit->clear();
    }
    form.MemoRecoverySequence->setPlainText("not a script, 0=#zz");
    form.OkButton->click();
  }));
  // Order and Search were not touched and keep 40 and true; the other six come back as entered,
  // even where the script cannot be read.
  EXPECT_EQ(v, (Values{"", "", 40, "", "", "", true, "not a script, 0=#zz"}));
}

struct ScriptLine {
  const char* Script;
  const char* Says;
};

class FormatPropFormScriptCheck : public testing::TestWithParam<ScriptLine> {};

// The form is neither shown nor run as a modal dialog: setting the memo's text is enough to update
// the check label.
TEST_P(FormatPropFormScriptCheck, SaysWhileTypingWhetherTheScriptReads) {
  TFormatPropForm form;
  form.MemoRecoverySequence->setPlainText(GetParam().Script);
  EXPECT_EQ(form.LabelScriptCheck->text().toStdString(), GetParam().Says);
}

// Lines and items are counted from one, and an empty line counts, so two breaks in a row give
// three lines. A quoted value is cut after twelve characters: "a very long word" becomes "a very
// long " plus three dots. A missing # has a different effect by position: in item 1 the item is
// skipped, in item 2 the line never matches.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatPropFormScriptCheck,
    testing::Values(
        ScriptLine{"", "Empty script: it finds nothing."},
        ScriptLine{"0=#80, 1=#75", "1 signature line, all readable."},
        ScriptLine{"0=#80\n1 = byte #$4B", "2 signature lines, all readable."},
        ScriptLine{"0=#80\n0=#80, 1=#zz", "2 signature lines; line 2, item 2: the value \"zz\" is not a number."},
        ScriptLine{"q=#1", "1 signature line; line 1, item 1: the offset \"q\" is not a number."},
        ScriptLine{"0=#a very long word", "1 signature line; line 1, item 1: the value \"a very long ...\" is not a number."},
        ScriptLine{"0=#80, note", "1 signature line; line 1, item 2: no \"=\", so the line never matches."},
        ScriptLine{"0=80, 1=#2", "1 signature line; line 1, item 1: no \"#\" after \"=\", so the item is skipped."},
        ScriptLine{"0=#1, 1=2", "1 signature line; line 1, item 2: no \"#\" after \"=\", so the line never matches."},
        ScriptLine{"0=#1\n\n0=#2", "3 signature lines; line 2 is empty and never matches."}));

TEST(FormatPropForm, TheScriptCheckFollowsTyping) {
  TFormatPropForm form;
  form.MemoRecoverySequence->setFocus();
  QTest::keyClicks(form.MemoRecoverySequence, "0=#z");
  EXPECT_EQ(form.LabelScriptCheck->text(), "1 signature line; line 1, item 1: the value \"z\" is not a number.");
  // Removes the z and leaves "0=#", so the next key completes "0=#1" and the message must change
  // to readable.
  QTest::keyClick(form.MemoRecoverySequence, Qt::Key_Backspace);
  QTest::keyClicks(form.MemoRecoverySequence, "1");
  EXPECT_EQ(form.LabelScriptCheck->text(), "1 signature line, all readable.");
}

// The check only informs: a script with an unreadable value is accepted and stored exactly as
// written.
TEST(FormatPropForm, TheScriptCheckNeverBlocksOk) {
  Values v;
  EXPECT_TRUE(Edit(v, [](TFormatPropForm& form) {
    form.MemoRecoverySequence->setPlainText("0=#zz");
    form.OkButton->click();
  }));
  EXPECT_EQ(v.ScanBytes, "0=#zz");
}

}  // namespace
