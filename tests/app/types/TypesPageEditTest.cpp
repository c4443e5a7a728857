// Adding, changing and removing formats from the page.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <functional>

#include "app/ModalAnswer.h"
#include "app/types/FormatPropForm.h"
#include "app/types/TypesPageFixture.h"

using app::TCheckBoxTreeView;
using app::TFormatPropForm;
using types_testing::TypesPageTest;

namespace {

using Strings = std::vector<std::string>;

// Answers the next File Format Properties dialog: `fill` edits it, then OK
// or Cancel closes it. `opened` tells whether one came up.
void AnswerFormatDialog(std::function<void(TFormatPropForm&)> fill, bool ok, bool* opened = nullptr) {
  // Must be called before the click that opens the dialog, because that click does not return
  // until the dialog is closed. The lambda copies fill, ok and opened, since it runs after this
  // function has returned; whatever fill itself refers to has to live until then.
  testing_app::AnswerNextModal([fill, ok, opened](QWidget* modal) {
    auto* form = qobject_cast<TFormatPropForm*>(modal);
    // A modal of another kind, such as a message box, gives null here and is neither edited nor
    // clicked.
    if (form == nullptr) return;
    if (opened != nullptr) *opened = true;
    if (fill) fill(*form);
    (ok ? form->OkButton : form->CancelButton)->click();
  });
}

// Each test starts with PNG at index 0, GIF at 1 and ZIP at 2. The tree then has five nodes:
// Pictures, with both its formats ticked, and Archives, with ZIP clear. The index passed to
// Format() follows this catalogue order, not the order of the tree.
class TypesPageEdit : public TypesPageTest {
 protected:
  void SetUp() override {
    // The base has to run first: it sets up the catalogue that Open adds the formats to.
    TypesPageTest::SetUp();
    Open({{"Pictures", "PNG", true, "Portable Network Graphics", "png"},
          {"Pictures", "GIF", true, "", "gif"},
          {"Archives", "ZIP", false, "", "zip"}});
    // Without the tick the Add button is disabled, and clicking it from a test would do nothing.
    TickShowAdvanced();
  }

  // Runs a handler that must not open any dialog, and says whether one came.
  bool OpensADialog(void (app::TTypesPage::*handler)()) {
    // The handler is called directly instead of through its button, because Modify and Delete are
    // disabled on a category and a click on a disabled button would never reach the handler.
    bool opened = false;
    testing_app::AnswerNextModal([&opened](QWidget* modal) {
      opened = true;
      modal->close();
    }, 100);
    (page_.get()->*handler)();
    // The answering lambda refers to the local variable opened, so it must not run after the
    // return. Waiting 150 outlasts the 100 given above.
    QTest::qWait(150);  // lets the answering timers run out
    return opened;
  }

  // The page's window need not be active offscreen: ask the page where its
  // focus went.
  void ExpectTreeFocused() { EXPECT_EQ(page_->focusWidget(), &Tree()); }
};

TEST_F(TypesPageEdit, ModifyAndDeleteOnACategoryDoNothing) {
  ClickText(Category("Pictures"));
  DataStorage->Modified = false;  // the click itself marks the catalogue
  Button("TypesAdvButtonDelete").setFocus();
  EXPECT_FALSE(OpensADialog(&app::TTypesPage::TypesAdvButtonModifyClick));
  EXPECT_FALSE(OpensADialog(&app::TTypesPage::TypesAdvButtonDeleteClick));
  EXPECT_EQ(DataStorage->Formats.Count(), 3);
  EXPECT_FALSE(DataStorage->Modified);
  ExpectTreeFocused();
}

TEST_F(TypesPageEdit, ModifyAndDeleteWithNothingSelectedDoNothing) {
  // A freshly built tree has no selection; the assertion stops the test if that changes, since the
  // handlers would then have a node to work on.
  ASSERT_EQ(Tree().Selected(), nullptr);
  EXPECT_FALSE(OpensADialog(&app::TTypesPage::TypesAdvButtonModifyClick));
  EXPECT_FALSE(OpensADialog(&app::TTypesPage::TypesAdvButtonDeleteClick));
  EXPECT_EQ(DataStorage->Formats.Count(), 3);
  EXPECT_FALSE(DataStorage->Modified);
}

TEST_F(TypesPageEdit, ModifyShowsTheFormatAndUpdatesItsNodeInPlace) {
  // The pointer is kept for comparison after the edit. A rebuild would have replaced the nodes, so
  // finding the same one shows that only its caption and box were changed.
  QTreeWidgetItem* node = FormatNode("GIF");
  ClickText(node);
  DataStorage->Modified = false;
  std::string shownTitle;
  AnswerFormatDialog([&](TFormatPropForm& form) {
    // Read before the edits below, so it proves that the dialog was filled from the selected
    // format.
    shownTitle = form.EditFileFormat->text().toStdString();
    form.EditFileFormat->setText("GIF 89a");
    form.EditDescription->setText("animated");
    form.CheckBoxSearch->setChecked(false);
  }, true);
  Button("TypesAdvButtonModify").click();
  EXPECT_EQ(shownTitle, "GIF");
  EXPECT_EQ(Format(1).Title, "GIF 89a");
  EXPECT_FALSE(Format(1).Search);
  EXPECT_EQ(FormatNode("GIF 89a"), node);  // the same node, not a rebuilt one
  EXPECT_EQ(node->text(0), "GIF 89a (animated)");
  EXPECT_EQ(State(node), TCheckBoxTreeView::Clear);
  // GIF is now clear while PNG is still ticked, so the box of the category has to change from
  // ticked to mixed, although only one format was edited.
  EXPECT_EQ(State(Category("Pictures")), TCheckBoxTreeView::Mixed);
  EXPECT_TRUE(DataStorage->Modified);
  ExpectTreeFocused();
}

TEST_F(TypesPageEdit, ModifyToAnotherCategoryMovesTheFormat) {
  ClickText(FormatNode("PNG"));
  AnswerFormatDialog([](TFormatPropForm& form) { form.EditCategory->setText("Archives"); }, true);
  Button("TypesAdvButtonModify").click();
  EXPECT_EQ(FormatsUnder("Pictures"), Strings{"GIF ()"});
  // PNG stands before ZIP because the formats of a category keep catalogue order: the move changed
  // PNG's category, not its index 0.
  EXPECT_EQ(FormatsUnder("Archives"), (Strings{"PNG (Portable Network Graphics)", "ZIP ()"}));
  // PNG brought its tick along and ZIP is clear.
  EXPECT_EQ(State(Category("Archives")), TCheckBoxTreeView::Mixed);
  // A change of category rebuilds the tree, and the selection goes with the old nodes. A caller
  // that needs the selected format has to take it before this point.
  EXPECT_EQ(Tree().Selected(), nullptr);
  EXPECT_TRUE(DataStorage->Modified);
  ExpectTreeFocused();
}

TEST_F(TypesPageEdit, ModifyChangingOnlyTheCaseOfTheCategoryRebuilds) {
  // The first format of the category in catalogue order gives the caption.
  ClickText(FormatNode("PNG"));
  // Only the case differs, so the format stays in the same group, but PNG is the first format in
  // it and the caption has to follow. Updating just the format's node would leave the old caption
  // standing.
  AnswerFormatDialog([](TFormatPropForm& form) { form.EditCategory->setText("PICTURES"); }, true);
  Button("TypesAdvButtonModify").click();
  EXPECT_EQ(CategoryCaptions(), (Strings{"PICTURES", "Archives"}));
  EXPECT_EQ(FormatsUnder("PICTURES"), (Strings{"PNG (Portable Network Graphics)", "GIF ()"}));

  ClickText(FormatNode("GIF"));
  AnswerFormatDialog([](TFormatPropForm& form) { form.EditCategory->setText("pictures"); }, true);
  Button("TypesAdvButtonModify").click();
  // GIF comes second, so its spelling is stored in the record but does not reach the caption,
  // which still comes from PNG.
  EXPECT_EQ(CategoryCaptions(), (Strings{"PICTURES", "Archives"}));
  EXPECT_EQ(Format(1).Category, "pictures");
}

TEST_F(TypesPageEdit, ModifyKeepsTheFormatsEndRule) {
  // Set on the record itself. Were Modify to replace the record with one made from the dialog's
  // fields alone, this value would be lost.
  Format(1).FileEnd = "gif";  // the editor has no field for it
  ClickText(FormatNode("GIF"));
  AnswerFormatDialog([](TFormatPropForm& form) {
    form.EditFileFormat->setText("GIF 89a");
    form.EditDescription->setText("animated");
  }, true);
  Button("TypesAdvButtonModify").click();
  EXPECT_EQ(Format(1).Title, "GIF 89a");
  EXPECT_EQ(Format(1).FileEnd, "gif");
}

TEST_F(TypesPageEdit, ModifyCancelledChangesNothing) {
  ClickText(FormatNode("GIF"));
  DataStorage->Modified = false;
  // The new title is typed into the dialog and then cancelled, so it must reach neither the record
  // nor the node.
  AnswerFormatDialog([](TFormatPropForm& form) { form.EditFileFormat->setText("changed"); }, false);
  Button("TypesAdvButtonModify").click();
  EXPECT_EQ(Format(1).Title, "GIF");
  EXPECT_EQ(FormatNode("GIF")->text(0), "GIF ()");
  EXPECT_FALSE(DataStorage->Modified);
  ExpectTreeFocused();
}

TEST_F(TypesPageEdit, AddCancelledLeavesTheCatalogueAsItWas) {
  // Both starting values are needed: false shows that a cancelled Add does not set the flag, true
  // that it does not clear a mark left by an earlier change.
  for (const bool modified : {false, true}) {
    DataStorage->Modified = modified;
    AnswerFormatDialog([](TFormatPropForm& form) { form.EditFileFormat->setText("New"); }, false);
    Button("TypesAdvButtonAdd").click();
    EXPECT_EQ(DataStorage->Formats.Count(), 3);
    EXPECT_EQ(DataStorage->Modified, modified);
    // Two categories and three formats; a sixth node would mean that the cancelled format had been
    // put in the tree.
    EXPECT_EQ(Tree().NodeCount(), 5);
    ExpectTreeFocused();
  }
}

TEST_F(TypesPageEdit, ANewFormatAddedUnchangedIsUntitledUnderMiscelaneous) {
  Strings shown;
  // The dialog is gone once the click returns, so its contents are copied out as text here: the
  // five edits first, then the order, the search box and the script, in the sequence of the
  // expected list below.
  AnswerFormatDialog([&](TFormatPropForm& form) {
    for (QLineEdit* edit : {form.EditCategory, form.EditFileFormat, form.EditFileExtension,
                            form.EditDescription, form.EditPrefix}) {
      shown.push_back(edit->text().toStdString());
    }
    shown.push_back(std::to_string(form.OrderValue()));
    shown.push_back(form.CheckBoxSearch->isChecked() ? "searched" : "not searched");
    shown.push_back(form.Script());
  }, true);
  Button("TypesAdvButtonAdd").click();
  EXPECT_EQ(shown, (Strings{"Miscelaneous", "Untitled", "UNKNOWN", "", "file", "0", "not searched", ""}));
  // An ASSERT, because the next line reads index 3, which exists only if the format was added.
  ASSERT_EQ(DataStorage->Formats.Count(), 4);
  EXPECT_EQ(Format(3).Title, "Untitled");
  // Categories stand in descending order, so the new one goes between Pictures and Archives even
  // though its format is last in the catalogue.
  EXPECT_EQ(CategoryCaptions(), (Strings{"Pictures", "Miscelaneous", "Archives"}));
  EXPECT_EQ(FormatsUnder("Miscelaneous"), Strings{"Untitled ()"});
  EXPECT_EQ(State(FormatNode("Untitled")), TCheckBoxTreeView::Clear);
  EXPECT_EQ(State(Category("Miscelaneous")), TCheckBoxTreeView::Clear);
  EXPECT_TRUE(DataStorage->Modified);
  ExpectTreeFocused();
}

TEST_F(TypesPageEdit, AddedFormatsGoToTheEndOfTheCatalogue) {
  AnswerFormatDialog([](TFormatPropForm& form) {
    form.EditCategory->setText("Pictures");
    form.EditFileFormat->setText("BMP");
    form.CheckBoxSearch->setChecked(true);
  }, true);
  Button("TypesAdvButtonAdd").click();
  // BMP has index 3, after ZIP, and within Pictures it therefore follows PNG and GIF.
  EXPECT_EQ(FormatsUnder("Pictures"), (Strings{"PNG (Portable Network Graphics)", "GIF ()", "BMP ()"}));
  EXPECT_EQ(Format(3).Title, "BMP");
  EXPECT_TRUE(Format(3).Search);
}

// What a message box showed, copied while it was open. Icon and Format start with values other
// than those the tests expect, NoIcon and PlainText, so a question that never came up cannot pass
// for a correct one.
struct MessageBoxSeen {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::Critical;
  QMessageBox::StandardButtons Buttons;
  Qt::TextFormat Format = Qt::AutoText;
};

// Call it before the click on Delete, and keep seen alive until that click has returned, since it
// is filled in by reference. The answer has to be one of the box's standard buttons, because
// button() gives null for others.
void AnswerDeleteQuestion(QMessageBox::StandardButton answer, MessageBoxSeen& seen) {
  testing_app::AnswerNextModal([answer, &seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    // Copied before the click below, which closes the box.
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->textFormat()};
    box->button(answer)->click();
  });
}

TEST_F(TypesPageEdit, DeleteAsksAboutTheFormatByItsTitle) {
  ClickText(FormatNode("ZIP"));
  MessageBoxSeen seen;
  AnswerDeleteQuestion(QMessageBox::No, seen);
  Button("TypesAdvButtonDelete").click();
  EXPECT_EQ(seen.Caption, "Confirmation");
  EXPECT_EQ(seen.Text, "Do you really want to remove \"ZIP\" file format?");
  EXPECT_EQ(seen.Icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.Buttons, QMessageBox::Yes | QMessageBox::No);
}

TEST_F(TypesPageEdit, DeleteAnsweredNoLeavesTheCatalogueAsItWas) {
  for (const bool modified : {false, true}) {
    ClickText(FormatNode("GIF"));
    // Set after the click on the node, because that click marks the catalogue modified by itself;
    // the other way round, the round with false would always fail.
    DataStorage->Modified = modified;
    MessageBoxSeen seen;
    AnswerDeleteQuestion(QMessageBox::No, seen);
    Button("TypesAdvButtonDelete").click();
    EXPECT_EQ(DataStorage->Formats.Count(), 3);
    EXPECT_EQ(DataStorage->Modified, modified);
    EXPECT_NE(FormatNode("GIF"), nullptr);
    ExpectTreeFocused();
  }
}

TEST_F(TypesPageEdit, DeleteAnsweredYesRemovesTheFormat) {
  ClickText(FormatNode("ZIP"));
  DataStorage->Modified = false;
  MessageBoxSeen seen;
  AnswerDeleteQuestion(QMessageBox::Yes, seen);
  Button("TypesAdvButtonDelete").click();
  // Stops the test before index 1 is read from a catalogue that is too short.
  ASSERT_EQ(DataStorage->Formats.Count(), 2);
  EXPECT_EQ(Format(0).Title, "PNG");
  EXPECT_EQ(Format(1).Title, "GIF");
  // ZIP was the only format in Archives, so its category disappears with it.
  EXPECT_EQ(CategoryCaptions(), Strings{"Pictures"});
  EXPECT_TRUE(DataStorage->Modified);
  ExpectTreeFocused();
}

TEST_F(TypesPageEdit, ATitleWithMarkupIsAskedAboutAsTyped) {
  Format(2).Title = "<b>ZIP</b>";
  // The title was changed behind the page's back, so the tree has to be rebuilt before its
  // captions show it.
  page_->ReloadFileFormats();
  ClickText(FormatNode("<b>ZIP</b>"));
  MessageBoxSeen seen;
  AnswerDeleteQuestion(QMessageBox::No, seen);
  Button("TypesAdvButtonDelete").click();
  EXPECT_EQ(seen.Text, "Do you really want to remove \"<b>ZIP</b>\" file format?");
  // The text check above would pass in any format, since text() returns the string as it was set.
  // With AutoText, Qt would take the tags for rich text and show a bold ZIP without them.
  EXPECT_EQ(seen.Format, Qt::PlainText);
}

}  // namespace
