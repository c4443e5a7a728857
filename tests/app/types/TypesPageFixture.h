/*
 * Gives the page tests a catalogue filled from short rows, a page shown over it, and helpers that
 * find nodes by caption or title and click them with real mouse events. SetUp prepares the global
 * DataStorage, Open adds the rows and hands a new page to ShowPage, and the tests then compare the
 * tree with the records. The nodes hold plain pointers to those records, so the page has to be
 * destroyed before the catalogue, and the tree rebuilt after a record is removed.
 */
#pragma once
// The file types page over a small catalogue: the catalogue module set up
// against a formats file in a temporary folder, the page shown offscreen.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/types/CheckBoxTreeView.h"
#include "app/types/TypesPage.h"
#include "formats/FileTypes.h"
#include "support/ScratchFolder.h"

namespace types_testing {

// One format to add. The defaults let a test write just a category and a title: {"Pictures",
// "PNG"} is a format that is not searched, has no description and has the extension bin.
struct FormatRow {
  const char* Category;
  const char* Title;
  bool Search = false;
  const char* Description = "";
  const char* Extension = "bin";
};

class TypesPageTest : public testing::Test {
 protected:
  void SetUp() override { InitFileTypes(folder_ / "SalvixPro.ini"); }
  void TearDown() override {
    // The page goes first, while the records its nodes point to still exist.
    page_.reset();
    FinalizeFileTypes();
  }

  // Fills the catalogue, then builds and shows the page.
  void Open(const std::vector<FormatRow>& rows) {
    // Rows are added to what is already there, so a second Open in the same test extends the
    // catalogue. The index of a format is its place in the order of adding.
    for (const FormatRow& row : rows) {
      auto format = std::make_unique<TFormat>();
      format->Category = row.Category;
      format->Title = row.Title;
      format->Search = row.Search;
      format->TypeDescription = row.Description;
      format->FileExtension = row.Extension;
      DataStorage->Formats.Add(std::move(format));
    }
    ShowPage(std::make_unique<app::TTypesPage>());
  }

  void ShowPage(std::unique_ptr<app::TTypesPage> page) {
    // Destroys the page shown before, if there was one; pointers to its nodes or controls are dead
    // from here on.
    page_ = std::move(page);
    page_->resize(454, 345);
    // Called by hand because the box has not been toggled yet: it applies the layout that belongs
    // to its current state.
    page_->TypesCheckBoxShowAdvancedClick();
    page_->ReloadFileFormats();
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
  }

  app::TCheckBoxTreeView& Tree() const {
    return *page_->findChild<app::TCheckBoxTreeView*>("TypesTreeView");
  }
  QPushButton& Button(const char* name) const { return *page_->findChild<QPushButton*>(name); }
  QCheckBox& ShowAdvanced() const { return *page_->findChild<QCheckBox*>("TypesCheckBoxShowAdvanced"); }
  void TickShowAdvanced() { ShowAdvanced().setChecked(true); }

  std::vector<std::string> CategoryCaptions() const {
    std::vector<std::string> captions;
    for (int i = 0; i < Tree().topLevelItemCount(); ++i) {
      captions.push_back(Tree().topLevelItem(i)->text(0).toStdString());
    }
    return captions;
  }
  // Compares the caption exactly, case included, and looks at top-level nodes only; null when
  // there is none.
  QTreeWidgetItem* Category(const std::string& caption) const {
    for (int i = 0; i < Tree().topLevelItemCount(); ++i) {
      if (Tree().topLevelItem(i)->text(0).toStdString() == caption) return Tree().topLevelItem(i);
    }
    return nullptr;
  }
  // The texts of a category's format nodes, in order.
  std::vector<std::string> FormatsUnder(const std::string& caption) const {
    std::vector<std::string> texts;
    const QTreeWidgetItem* category = Category(caption);
    // An unknown caption gives an empty list, the same as a category without formats.
    for (int i = 0; category != nullptr && i < category->childCount(); ++i) {
      texts.push_back(category->child(i)->text(0).toStdString());
    }
    return texts;
  }
  QTreeWidgetItem* FormatNode(const std::string& title) const {
    for (int i = 0; i < Tree().NodeCount(); ++i) {
      QTreeWidgetItem* node = Tree().NodeAt(i);
      const auto* format = static_cast<const TFormat*>(app::TCheckBoxTreeView::Data(node));
      // Matches the title in the record, not the node's text, which also carries the description:
      // "PNG" finds "PNG (Portable Network Graphics)". Category nodes have no record and are
      // passed over.
      if (node->parent() != nullptr && format != nullptr && format->Title == title) return node;
    }
    return nullptr;
  }
  static int State(const QTreeWidgetItem* node) { return app::TCheckBoxTreeView::StateIndex(node); }
  TFormat& Format(int index) const { return *DataStorage->Formats[index]; }

  void ClickBox(QTreeWidgetItem* node) {
    // Scrolling comes first, because the rectangle used for the click is in viewport coordinates
    // and depends on the scroll position.
    Tree().scrollToItem(node);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().StateBoxRect(node).center());
  }
  void ClickText(QTreeWidgetItem* node) {
    Tree().scrollToItem(node);
    const QRect row = Tree().visualItemRect(node);
    // 40 pixels from the left of the row is past the state box, so the click selects the node
    // without toggling it.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
  }
  void ClickEmptyArea() {
    // Just inside the bottom left corner, which is empty only while the rows do not reach that far
    // down.
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().viewport()->rect().bottomLeft() + QPoint(5, -3));
  }

  testing_support::ScratchFolder folder_;
  std::unique_ptr<app::TTypesPage> page_;
};

}  // namespace types_testing
