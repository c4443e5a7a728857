// The page's layout, the tree it builds from the catalogue and the clicks in it.
#include <QApplication>
#include <QCursor>
#include <stdexcept>

#include "app/types/TypesPageFixture.h"
#include "app/types/TypesTexts.h"

using app::TCheckBoxTreeView;
using types_testing::TypesPageTest;

namespace {

using Strings = std::vector<std::string>;

TEST_F(TypesPageTest, ControlsStandWhereTheyBelongWithTheirTexts) {
  Open({});
  struct Place {
    const char* Name;
    QRect Geometry;
  };
  EXPECT_EQ(page_->objectName(), "TabSheetTypes");
  // The add, modify and delete buttons start at 358 and are 75 wide, so they end at 433, as does
  // the tree (8 + 425). In this layout the tree therefore lies over them.
  for (const Place& place : {Place{"TypesAdvButtonAdd", {358, 40, 75, 23}},
                             Place{"TypesAdvButtonModify", {358, 72, 75, 23}},
                             Place{"TypesAdvButtonDelete", {358, 104, 75, 23}},
                             Place{"TypesCheckBoxShowAdvanced", {176, 317, 169, 17}},
                             Place{"TypesTreeView", {8, 40, 425, 273}}}) {
    const auto* control = page_->findChild<QWidget*>(place.Name);
    // An ASSERT, since the pointer is used on the next line; the name in the message tells which
    // control is gone.
    ASSERT_NE(control, nullptr) << place.Name;
    EXPECT_EQ(control->geometry(), place.Geometry) << place.Name;
  }
  EXPECT_EQ(Button("TypesAdvButtonAdd").text(), "Add...");
  EXPECT_EQ(Button("TypesAdvButtonModify").text(), "Modify...");
  EXPECT_EQ(Button("TypesAdvButtonDelete").text(), "Delete...");
  EXPECT_EQ(ShowAdvanced().text(), "Show advanced controls");
  EXPECT_FALSE(ShowAdvanced().isChecked());
  const auto* label8 = page_->findChild<QLabel*>("Label8");
  const auto* label1 = page_->findChild<QLabel*>("Label1");
  EXPECT_EQ(label8->text(), "Select file types what should be searched and reconstructed:");
  EXPECT_EQ(label8->pos(), QPoint(8, 16));
  EXPECT_EQ(label1->text(), "Click Next to continue...");
  EXPECT_EQ(label1->pos(), QPoint(8, 317));
  EXPECT_FALSE(Tree().accessibleName().isEmpty());
  EXPECT_EQ(Tree().indentation(), 19);
  EXPECT_EQ(Tree().editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(TypesPageTest, TabGoesAddModifyDeleteCheckBoxTree) {
  Open({{"Pictures", "PNG"}});
  // Tab skips disabled controls, and the three buttons are disabled until this box is ticked.
  TickShowAdvanced();
  Button("TypesAdvButtonAdd").setFocus();
  const Strings expected = {"TypesAdvButtonModify", "TypesAdvButtonDelete", "TypesCheckBoxShowAdvanced",
                            "TypesTreeView", "TypesAdvButtonAdd"};
  Strings seen;
  // Five steps from Add have to lead back to Add, which checks that the chain is closed as well as
  // its order.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The key is sent to the page's own focus widget, so the test does not depend on the window
    // being active.
    QTest::keyClick(page_->focusWidget(), Qt::Key_Tab);
    seen.push_back(page_->focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(TypesPageTest, ShowAdvancedNarrowsTheTreeAndEnablesTheButtons) {
  Open({{"Pictures", "PNG"}});
  for (const char* name : {"TypesAdvButtonAdd", "TypesAdvButtonModify", "TypesAdvButtonDelete"}) {
    EXPECT_FALSE(Button(name).isEnabled()) << name;
  }
  EXPECT_EQ(Tree().width(), 425);

  TickShowAdvanced();
  // The right edge moves from 433 to 345 (8 + 337), which leaves 13 pixels before the buttons at
  // 358.
  EXPECT_EQ(Tree().width(), 337);
  for (const char* name : {"TypesAdvButtonAdd", "TypesAdvButtonModify", "TypesAdvButtonDelete"}) {
    EXPECT_TRUE(Button(name).isEnabled()) << name;
    EXPECT_TRUE(Button(name).isVisible()) << name;
  }

  // Unticking has to undo both effects, the width and the enabled buttons.
  ShowAdvanced().setChecked(false);
  EXPECT_EQ(Tree().width(), 425);
  for (const char* name : {"TypesAdvButtonAdd", "TypesAdvButtonModify", "TypesAdvButtonDelete"}) {
    EXPECT_FALSE(Button(name).isEnabled()) << name;
  }
}

TEST_F(TypesPageTest, HidingOrShowingTheCheckBoxChangesNothingElse) {
  Open({{"Pictures", "PNG"}});
  // Both states of the box are tried, because hiding it must neither untick it nor fall back to
  // the plain layout.
  for (const bool ticked : {false, true}) {
    ShowAdvanced().setChecked(ticked);
    const int width = Tree().width();
    const bool enabled = Button("TypesAdvButtonAdd").isEnabled();
    for (const bool visible : {false, true, false}) {
      page_->SetShowAdvancedVisible(visible);
      EXPECT_EQ(ShowAdvanced().isVisible(), visible);
      EXPECT_EQ(ShowAdvanced().isChecked(), ticked);
      EXPECT_EQ(Tree().width(), width);
      EXPECT_EQ(Button("TypesAdvButtonAdd").isEnabled(), enabled);
    }
  }
}

TEST_F(TypesPageTest, CategoriesStandInDescendingOrder) {
  Open({{"Pictures", "PNG"}, {"Archives", "ZIP"}, {"documents", "PDF"}});
  // The order ignores case. Compared by character codes, "documents" would come first in a
  // descending list, since small letters have higher codes than capitals.
  EXPECT_EQ(CategoryCaptions(), (Strings{"Pictures", "documents", "Archives"}));
}

TEST_F(TypesPageTest, CategoriesDifferingInCaseAreOneWrittenAsTheFirstFormatWritesIt) {
  Open({{"archives", "ZIP", false, "zip archive"},
        {"Pictures", "PNG"},
        {"Archives", "TAR", false, "tape archive"},
        {"ARCHIVES", "XZ"}});
  EXPECT_EQ(CategoryCaptions(), (Strings{"Pictures", "archives"}));
  // All three spellings fall into one group, headed by that of ZIP, the first in the catalogue.
  // Inside it the formats keep catalogue order and are not sorted by title: TAR stays after ZIP.
  EXPECT_EQ(FormatsUnder("archives"), (Strings{"ZIP (zip archive)", "TAR (tape archive)", "XZ ()"}));
}

TEST_F(TypesPageTest, CategoryBoxesSummariseTheirFormats) {
  Open({{"All", "A1", true}, {"All", "A2", true},
        {"None", "N1", false}, {"None", "N2", false},
        {"Some", "S1", true}, {"Some", "S2", false}});
  EXPECT_EQ(State(Category("All")), TCheckBoxTreeView::Ticked);
  EXPECT_EQ(State(Category("None")), TCheckBoxTreeView::Clear);
  EXPECT_EQ(State(Category("Some")), TCheckBoxTreeView::Mixed);
}

TEST_F(TypesPageTest, FormatNodesCarryTheirFormat) {
  Open({{"Pictures", "PNG", true, "Portable Network Graphics", "png"}, {"Pictures", "GIF", false, "", "gif"}});
  // Changed in the records after the page was built, so the tool tips show it only after the
  // reload below.
  DataStorage->Formats[0]->Order = 120;
  DataStorage->Formats[1]->ScanBytes = "0=#71\r\n0=#71, 1=#zz";
  page_->ReloadFileFormats();
  QTreeWidgetItem* png = Category("Pictures")->child(0);
  QTreeWidgetItem* gif = Category("Pictures")->child(1);
  EXPECT_EQ(png->text(0), "PNG (Portable Network Graphics)");
  EXPECT_EQ(gif->text(0), "GIF ()");
  EXPECT_EQ(State(png), TCheckBoxTreeView::Ticked);
  EXPECT_EQ(State(gif), TCheckBoxTreeView::Clear);
  // The same address, not an equal copy: clicks on a node write straight into the catalogue's
  // record.
  EXPECT_EQ(TCheckBoxTreeView::Data(png), &Format(0));
  EXPECT_EQ(TCheckBoxTreeView::Data(gif), &Format(1));
  // Code that takes the record from a node has to expect null for a category.
  EXPECT_EQ(TCheckBoxTreeView::Data(Category("Pictures")), nullptr);
  EXPECT_EQ(png->toolTip(0), "Recovery order: 120\nFile extension: png");
  // The unreadable value is the second item of the second line, so \r\n counts as one line break
  // and items are counted from 1 within their line. A script that can be read adds nothing to the
  // tip, as the one of PNG shows.
  EXPECT_EQ(gif->toolTip(0),
            "Recovery order: 0\nFile extension: gif\n"
            "The script cannot be read at line 2, item 2: the value \"zz\" is not a number.");
  EXPECT_FALSE(png->icon(0).isNull());
  EXPECT_FALSE(Category("Pictures")->icon(0).isNull());
}

// A formats file that is missing (or holds no format) leaves the tree empty:
// a line over it says why.
TEST_F(TypesPageTest, AnEmptyCatalogueSaysWhyOverTheEmptyTree) {
  Open({});
  const auto* label = page_->findChild<QLabel*>("TypesLabelNoFormats");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  // The text joins the path of the formats file and the system's reason, because no such file
  // exists in the temporary folder.
  EXPECT_EQ(label->text().toStdString(),
            "There are no file formats to choose from: " + (folder_ / "SalvixPro.ini") + ": No such file or directory.");

  // The catalogue was empty, so it now holds this one format. The old page is replaced, which is
  // why the label is looked up again.
  Open({{"Pictures", "PNG", true}});
  EXPECT_FALSE(page_->findChild<QLabel*>("TypesLabelNoFormats")->isVisible());
}

TEST_F(TypesPageTest, EveryCategoryIsExpandedEvenWithOneFormat) {
  Open({{"Pictures", "PNG"}, {"Pictures", "GIF"}, {"Fonts", "TTF"}});
  EXPECT_TRUE(Category("Pictures")->isExpanded());
  EXPECT_TRUE(Category("Fonts")->isExpanded());
}

TEST_F(TypesPageTest, ARebuildShowsTheCatalogueAsItIsNow) {
  Open({{"Pictures", "PNG"}, {"Pictures", "GIF"}});
  ClickText(FormatNode("GIF"));
  // Until the reload on the next line, the node of PNG still points to the discarded record, so
  // nothing may read the tree in between.
  DataStorage->Formats.Remove(&Format(0));  // the record is discarded
  page_->ReloadFileFormats();
  EXPECT_EQ(CategoryCaptions(), Strings{"Pictures"});
  EXPECT_EQ(FormatsUnder("Pictures"), Strings{"GIF ()"});
  // GIF was selected and still exists, but the selection belonged to a node that the rebuild
  // replaced.
  EXPECT_EQ(Tree().Selected(), nullptr);
}

TEST_F(TypesPageTest, AnEmptyCatalogueGivesAnEmptyTreeAndClicksChangeNothing) {
  Open({});
  TickShowAdvanced();
  EXPECT_EQ(Tree().NodeCount(), 0);
  ClickEmptyArea();
  // With no format in the tree a click leaves the flag alone, unlike the click in the same empty
  // area of a filled tree in the next test.
  EXPECT_FALSE(DataStorage->Modified);
  EXPECT_FALSE(Button("TypesAdvButtonModify").isEnabled());
  EXPECT_FALSE(Button("TypesAdvButtonDelete").isEnabled());
}

TEST_F(TypesPageTest, AnyClickInATreeWithFormatsMarksTheCatalogueModified) {
  Open({{"Pictures", "PNG", true}});
  ClickEmptyArea();
  // The mark comes from the click itself, whether or not it changed a flag. Tests that check
  // Modified therefore have to reset it after selecting a node with the mouse.
  EXPECT_TRUE(DataStorage->Modified);
  EXPECT_TRUE(Format(0).Search);
}

// One row of the table: the flags before the click on the category's box, and what has to follow.
// BoxAfter is expected of the category and of each of its formats alike.
struct CategoryClick {
  const char* Name;
  std::vector<bool> Before;  // the Search flags of the category's formats
  int BoxAfter;
  bool SearchAfter;
};

class TypesPageCategoryClick : public TypesPageTest, public testing::WithParamInterface<CategoryClick> {};

TEST_P(TypesPageCategoryClick, SetsEveryFormatOfTheCategory) {
  const CategoryClick& row = GetParam();
  std::vector<types_testing::FormatRow> rows;
  const char* titles[] = {"JPEG", "PNG", "GIF"};
  // There are three titles, so a row may hold at most three flags.
  for (std::size_t i = 0; i < row.Before.size(); ++i) rows.push_back({"Pictures", titles[i], row.Before[i]});
  // Added last, so its index equals the number of flags: with {true, false, true} the pictures
  // take 0 to 2 and ZIP gets 3. It is ticked so that a click clearing too much would show.
  rows.push_back({"Archives", "ZIP", true});
  Open(rows);
  ClickBox(Category("Pictures"));
  EXPECT_EQ(State(Category("Pictures")), row.BoxAfter);
  for (std::size_t i = 0; i < row.Before.size(); ++i) {
    EXPECT_EQ(Format(static_cast<int>(i)).Search, row.SearchAfter) << titles[i];
    EXPECT_EQ(State(FormatNode(titles[i])), row.BoxAfter) << titles[i];
  }
  EXPECT_TRUE(DataStorage->Formats[static_cast<int>(row.Before.size())]->Search);  // other category
  EXPECT_TRUE(DataStorage->Modified);
}

// A clear box ticks the whole category, while a ticked or mixed one clears it. From a mixed state
// it thus takes two clicks to tick everything.
const CategoryClick CategoryClicks[] = {
    {"GreyBoxClearsAll", {true, false, true}, TCheckBoxTreeView::Clear, false},
    {"EmptyBoxTicksAll", {false, false, false}, TCheckBoxTreeView::Ticked, true},
    {"TickedBoxClearsAll", {true, true, true}, TCheckBoxTreeView::Clear, false},
    {"SingleFormatIsTicked", {false}, TCheckBoxTreeView::Ticked, true},
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must differ from row to row.
INSTANTIATE_TEST_SUITE_P(Table, TypesPageCategoryClick, testing::ValuesIn(CategoryClicks),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TypesPageTest, AFormatsBoxTogglesItAndItsCategorysBox) {
  Open({{"Pictures", "PNG", true}, {"Pictures", "GIF", true}});
  ClickBox(FormatNode("GIF"));
  EXPECT_FALSE(Format(1).Search);
  EXPECT_TRUE(Format(0).Search);
  // The category's box is worked out anew after each click on a format: one of two ticked gives
  // mixed, none gives clear, and both give ticked again at the end.
  EXPECT_EQ(State(Category("Pictures")), TCheckBoxTreeView::Mixed);
  ClickBox(FormatNode("PNG"));
  EXPECT_FALSE(Format(0).Search);
  EXPECT_EQ(State(Category("Pictures")), TCheckBoxTreeView::Clear);
  ClickBox(FormatNode("GIF"));
  ClickBox(FormatNode("PNG"));
  EXPECT_TRUE(Format(0).Search);
  EXPECT_TRUE(Format(1).Search);
  EXPECT_EQ(State(Category("Pictures")), TCheckBoxTreeView::Ticked);
}

TEST_F(TypesPageTest, TheKeyboardNeverChangesASearchFlag) {
  Open({{"Pictures", "PNG", false}});
  Tree().setFocus();
  // Makes the format current, so that the key press has a node it could act on.
  Tree().setCurrentItem(FormatNode("PNG"));
  QTest::keyClick(&Tree(), Qt::Key_Space);
  // Qt's own check boxes toggle on Space. Here flags change by mouse alone, so both the record and
  // the drawn box have to stay as they were.
  EXPECT_FALSE(Format(0).Search);
  EXPECT_EQ(State(FormatNode("PNG")), TCheckBoxTreeView::Clear);
}

TEST_F(TypesPageTest, ModifyAndDeleteFollowTheClickedNodeWhateverTheCheckBox) {
  Open({{"Pictures", "PNG"}});
  ClickText(FormatNode("PNG"));
  EXPECT_TRUE(Button("TypesAdvButtonModify").isEnabled());
  EXPECT_TRUE(Button("TypesAdvButtonDelete").isEnabled());
  // The advanced box is not ticked, so Add stays disabled. Modify and Delete depend on the
  // selected node instead, and become enabled even in the plain layout.
  EXPECT_FALSE(Button("TypesAdvButtonAdd").isEnabled());
  ClickText(Category("Pictures"));
  EXPECT_FALSE(Button("TypesAdvButtonModify").isEnabled());
  EXPECT_FALSE(Button("TypesAdvButtonDelete").isEnabled());
}

TEST_F(TypesPageTest, SelectingAFormatWithTheKeyboardEnablesModifyAndDelete) {
  Open({{"Pictures", "PNG"}});
  TickShowAdvanced();
  // Puts the current node on the category, which is expanded, so one press of Down goes to its
  // first format.
  ClickText(Category("Pictures"));
  ASSERT_FALSE(Button("TypesAdvButtonModify").isEnabled());
  Tree().setFocus();
  QTest::keyClick(&Tree(), Qt::Key_Down);
  // Asserted first, since the state of the buttons means little if the key did not select the
  // format.
  ASSERT_EQ(Tree().Selected(), FormatNode("PNG"));
  EXPECT_TRUE(Button("TypesAdvButtonModify").isEnabled());
  EXPECT_TRUE(Button("TypesAdvButtonDelete").isEnabled());
}

// Watches the rebuild from inside: the icon query runs mid-build, and can fail.
class TWatchedPage : public app::TTypesPage {
 public:
  // Gets one entry for each icon query; mutable because the query is a const method.
  mutable std::vector<bool> Busy;
  std::string FailAt;

 protected:
  QIcon FormatIcon(const TFormat& format) const override {
    const QCursor* cursor = QApplication::overrideCursor();
    const auto* tree = findChild<TCheckBoxTreeView*>("TypesTreeView");
    // The entry is true only if the wait cursor is set and redrawing is off at the same moment. A
    // missing override cursor is tested first, since there is no shape to ask for then.
    Busy.push_back(cursor != nullptr && cursor->shape() == Qt::WaitCursor && !tree->updatesEnabled());
    if (format.Title == FailAt) throw std::runtime_error("no icon");
    return TTypesPage::FormatIcon(format);
  }
};

TEST_F(TypesPageTest, ARebuildIsBusyAndGivesTheCursorAndRedrawingBackEvenWhenItFails) {
  Open({{"Pictures", "PNG"}, {"Pictures", "GIF"}, {"Fonts", "TTF"}});
  auto page = std::make_unique<TWatchedPage>();
  // Ownership passes to page_ on the next line, but the object itself stays where it is, so this
  // pointer remains valid as long as that page does.
  TWatchedPage* watched = page.get();
  ShowPage(std::move(page));
  // Showing the page builds the tree once and asks for one icon per format: three formats, three
  // entries, all busy.
  EXPECT_EQ(watched->Busy, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Tree().updatesEnabled());

  // PNG comes before GIF in Pictures, so the exception strikes with the tree half built, when the
  // cursor and redrawing are already switched.
  watched->FailAt = "GIF";
  EXPECT_THROW(watched->ReloadFileFormats(), std::runtime_error);
  // The exception leaves ReloadFileFormats, yet both settings have to be restored on the way out.
  // Otherwise the application would keep its wait cursor and the tree would stop redrawing.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Tree().updatesEnabled());
}

}  // namespace
