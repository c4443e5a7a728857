/*
 * Shows the catalogue in DataStorage as a tree of two levels, categories above formats, and
 * carries the user's changes back. ReloadFileFormats builds the tree and gives each format node a
 * bare pointer to its TFormat, so a removed format calls for a rebuild before the nodes are read
 * again. Ticks return to the formats through TypesTreeViewClick. The three buttons work through
 * the properties dialog or a question, then refresh one node or rebuild the tree and set Modified.
 */
#include "app/types/TypesPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/shell/PlacedControls.h"
#include "app/shell/ShellUtils.h"
#include "app/types/CheckBoxTreeView.h"
#include "app/types/FormatPropForm.h"
#include "app/types/TypesPictures.h"
#include "app/types/TypesTexts.h"
#include "formats/FileTypes.h"
#include "recovery/ScriptCheck.h"

namespace app {
namespace {

namespace texts = types_texts;

// With its left edge at 8 the wide tree ends at 433, exactly where the buttons end (358 + 75), and
// so covers them. The narrow one ends at 345, 13 pixels before them.
constexpr int WideTree = 425;
constexpr int NarrowTree = 337;

QString NodeText(const TFormat& format) {
  return QString::fromStdString(format.Title + " (" + format.TypeDescription + ")");
}

int SearchState(const TFormat& format) {
  return format.Search ? TCheckBoxTreeView::Ticked : TCheckBoxTreeView::Clear;
}

// Meant for format nodes alone: ReloadFileFormats sets no data on a category, so check with
// IsFormatNode first.
TFormat* FormatOf(const QTreeWidgetItem* node) {
  return static_cast<TFormat*>(TCheckBoxTreeView::Data(node));
}

// Formats are the children of the root nodes. Null is allowed, so the result of Selected can be
// passed as it is.
bool IsFormatNode(const QTreeWidgetItem* node) {
  return node != nullptr && TCheckBoxTreeView::Level(node) == 1;
}

// The redrawing and the cursor of a rebuild, given back however it ends.
class TBuildGuard {
 public:
  explicit TBuildGuard(TCheckBoxTreeView& tree) : Tree_(tree) {
    Tree_.BeginUpdate();
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Undoes the constructor's steps in reverse. Override cursors form a stack, so each one set must
  // be restored exactly once.
  ~TBuildGuard() {
    QApplication::restoreOverrideCursor();
    Tree_.EndUpdate();
  }
  // A copy would end the update and restore the cursor a second time.
  TBuildGuard(const TBuildGuard&) = delete;
  TBuildGuard& operator=(const TBuildGuard&) = delete;

 private:
  TCheckBoxTreeView& Tree_;
};

// Categories compared without regard to case by the user's locale; a name
// equal to one already held is not added again, so the first spelling stays.
class TCategoryList {
 public:
  TCategoryList() : Collator_(QLocale()) { Collator_.setCaseSensitivity(Qt::CaseInsensitive); }

  // Inserts at the lower bound, so the names stay sorted, as the search in LowerBound requires.
  // Adding "Video", "audio" and "VIDEO" leaves "audio", "Video".
  void Add(const QString& name) {
    const auto place = LowerBound(name);
    if (place != Names_.end() && Collator_.compare(*place, name) == 0) return;
    Names_.insert(place, name);
  }
  [[nodiscard]] const std::vector<QString>& Names() const { return Names_; }
  // Right only for a name that was added, in whatever case. For any other it gives the place where
  // the name would be inserted, which may be one past the end.
  [[nodiscard]] std::size_t IndexOf(const QString& name) const {
    return static_cast<std::size_t>(LowerBound(name) - Names_.begin());
  }

 private:
  [[nodiscard]] std::vector<QString>::const_iterator LowerBound(const QString& name) const {
    return std::lower_bound(Names_.begin(), Names_.end(), name, [this](const QString& a, const QString& b) {
      return Collator_.compare(a, b) < 0;
    });
  }

  QCollator Collator_;
  std::vector<QString> Names_;
};

}  // namespace

// Both icons are rendered once here and used again by every rebuild.
TTypesPage::TTypesPage(QWidget* parent)
    : QWidget(parent), CategoryIcon_(CategoryIcon()), PlainFormatIcon_(PlainFormatIcon()) {
  setObjectName("TabSheetTypes");
  CreateControls();
  SetTabOrder();
  connect(TypesAdvButtonAdd_, &QPushButton::clicked, this, &TTypesPage::TypesAdvButtonAddClick);
  connect(TypesAdvButtonModify_, &QPushButton::clicked, this, &TTypesPage::TypesAdvButtonModifyClick);
  connect(TypesAdvButtonDelete_, &QPushButton::clicked, this, &TTypesPage::TypesAdvButtonDeleteClick);
  connect(TypesCheckBoxShowAdvanced_, &QCheckBox::toggled, this,
          &TTypesPage::TypesCheckBoxShowAdvancedClick);
  connect(TypesTreeView_, &TCheckBoxTreeView::Click, this, &TTypesPage::TypesTreeViewClick);
  // Keyboard users reach Modify and Delete too: a selection made with the
  // arrow keys enables them as a click would.
  connect(TypesTreeView_, &QTreeWidget::itemSelectionChanged, this, &TTypesPage::EnableFormatButtons);
}

void TTypesPage::CreateControls() {
  Label8_ = AddLabel(this, "Label8", texts::Label8, 8, 16);

  const auto button = [this](const char* name, const char* text, int top) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setGeometry(358, top, 75, 23);
    return b;
  };
  TypesAdvButtonAdd_ = button("TypesAdvButtonAdd", texts::AddButton, 40);
  TypesAdvButtonModify_ = button("TypesAdvButtonModify", texts::ModifyButton, 72);
  TypesAdvButtonDelete_ = button("TypesAdvButtonDelete", texts::DeleteButton, 104);

  TypesCheckBoxShowAdvanced_ = new QCheckBox(texts::ShowAdvanced, this);
  TypesCheckBoxShowAdvanced_->setObjectName("TypesCheckBoxShowAdvanced");
  TypesCheckBoxShowAdvanced_->setGeometry(176, 317, 169, 17);

  // Created after the buttons, so that the wide tree lies over them.
  TypesTreeView_ = new TCheckBoxTreeView(this);
  TypesTreeView_->setObjectName("TypesTreeView");
  TypesTreeView_->setAccessibleName(texts::TreeName);
  TypesTreeView_->setGeometry(8, 40, WideTree, 273);
  // A child of the viewport, so that it lies over the area where the nodes would be.
  TypesLabelNoFormats_ = new QLabel(TypesTreeView_->viewport());
  TypesLabelNoFormats_->setObjectName("TypesLabelNoFormats");
  TypesLabelNoFormats_->setWordWrap(true);
  TypesLabelNoFormats_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TypesLabelNoFormats_->setGeometry(8, 8, NarrowTree - 24, 200);  // fits the narrow tree too
  TypesLabelNoFormats_->hide();

  Label1_ = AddLabel(this, "Label1", texts::Label1, 8, 317);
}

void TTypesPage::SetTabOrder() {
  QWidget::setTabOrder(TypesAdvButtonAdd_, TypesAdvButtonModify_);
  QWidget::setTabOrder(TypesAdvButtonModify_, TypesAdvButtonDelete_);
  QWidget::setTabOrder(TypesAdvButtonDelete_, TypesCheckBoxShowAdvanced_);
  QWidget::setTabOrder(TypesCheckBoxShowAdvanced_, TypesTreeView_);
}

QIcon TTypesPage::FormatIcon(const TFormat& format) const {
  // The extension "txt" is asked for as "*.txt".
  const QIcon icon = GetShellIcon("*." + format.FileExtension, true);
  return icon.isNull() ? PlainFormatIcon_ : icon;
}

// Refreshes text, icon and tool tip only. The box and the format pointer are left to the callers.
void TTypesPage::ShowFormat(QTreeWidgetItem* node, const TFormat& format) const {
  node->setText(0, NodeText(format));
  node->setIcon(0, FormatIcon(format));
  // The number is filled in first and the extension last, so a "%" sequence within the extension
  // is never taken for a marker.
  QString tip = QString(texts::FormatToolTip).arg(format.Order).arg(QString::fromStdString(format.FileExtension));
  if (const std::optional<std::string> unreadable = UnreadableNumberIn(format.ScanBytes)) {
    tip += QString(texts::UnreadableScriptToolTip).arg(QString::fromStdString(*unreadable));
  }
  node->setToolTip(0, tip);
}

// Without a catalogue the reason is empty, which hides the label just as a catalogue that gives no
// reason does.
void TTypesPage::ShowNoFormatReason() {
  const std::string reason = DataStorage != nullptr ? DataStorage->NoFormatReason() : std::string();
  TypesLabelNoFormats_->setText(QString(texts::NoFormats).arg(QString::fromStdString(reason)));
  TypesLabelNoFormats_->setVisible(!reason.empty());
}

void TTypesPage::ReloadFileFormats() {
  // Taken before the tree is cleared, so that the early return below also ends the update and
  // restores the cursor.
  TBuildGuard guard(*TypesTreeView_);
  // Deletes the nodes and with them the selection; node pointers kept from before a reload are
  // invalid after it.
  TypesTreeView_->clear();
  ShowNoFormatReason();
  if (DataStorage == nullptr) return;
  const TFormatsList& formats = DataStorage->Formats;

  TCategoryList categories;
  // Categories need a pass of their own: a name added later could shift the positions that IndexOf
  // returns. Once all are in, position i belongs to categoryNodes[i].
  for (int i = 0; i < formats.Count(); ++i) categories.Add(QString::fromStdString(formats[i]->Category));
  std::vector<QTreeWidgetItem*> categoryNodes;
  for (const QString& name : categories.Names()) {
    QTreeWidgetItem* node = TypesTreeView_->InsertFirstRoot(name);
    node->setIcon(0, CategoryIcon_);
    categoryNodes.push_back(node);
  }

  for (int i = 0; i < formats.Count(); ++i) {
    TFormat& format = *formats[i];
    // Finds the category by the same comparison that merged the spellings, so a format in "video"
    // lands under "Video" if that came first.
    QTreeWidgetItem* category =
        categoryNodes.at(categories.IndexOf(QString::fromStdString(format.Category)));
    QTreeWidgetItem* node = TypesTreeView_->AppendChild(category, NodeText(format));
    // Appending leaves the category's box alone; this call also recomputes it. After one ticked
    // and one clear format the category shows the grey box.
    TypesTreeView_->SetStateIndex(node, SearchState(format));
    ShowFormat(node, format);
    // The node points at the catalogue's own object and does not own it, so the format must
    // outlive the node or the next reload.
    TCheckBoxTreeView::SetData(node, &format);
  }
  // Comes after the loops, because it opens only the nodes that exist when it is called.
  TypesTreeView_->expandAll();
}

void TTypesPage::TypesCheckBoxShowAdvancedClick() {
  const bool advanced = TypesCheckBoxShowAdvanced_->isChecked();
  // Only the width changes; it is the narrower tree that uncovers the buttons.
  TypesTreeView_->resize(advanced ? NarrowTree : WideTree, TypesTreeView_->height());
  for (QPushButton* b : {TypesAdvButtonAdd_, TypesAdvButtonModify_, TypesAdvButtonDelete_}) {
    b->setEnabled(advanced);
    // Under the wide tree the buttons cannot be seen, so they must not take
    // the focus either.
    b->setVisible(advanced);
  }
}

void TTypesPage::SetShowAdvancedVisible(bool visible) { TypesCheckBoxShowAdvanced_->setVisible(visible); }

void TTypesPage::TypesTreeViewClick() {
  // Goes through the whole tree and not just the clicked node, since a click on a category's box
  // changes the formats below it as well.
  for (int i = 0; i < TypesTreeView_->NodeCount(); ++i) {
    const QTreeWidgetItem* node = TypesTreeView_->NodeAt(i);
    if (!IsFormatNode(node)) continue;
    // Only the ticked box means that the format is searched for; every other state clears the
    // flag.
    FormatOf(node)->Search = TCheckBoxTreeView::StateIndex(node) == TCheckBoxTreeView::Ticked;
    DataStorage->Modified = true;
  }
  EnableFormatButtons();
}

void TTypesPage::EnableFormatButtons() {
  // False for a category as well as for no selection, so both buttons are then disabled.
  const bool format = IsFormatNode(TypesTreeView_->Selected());
  TypesAdvButtonModify_->setEnabled(format);
  TypesAdvButtonDelete_->setEnabled(format);
}

// Null when nothing or a category is selected. Modify and Delete depend on this, since ticking the
// advanced box enables their buttons whatever the selection is.
TFormat* TTypesPage::SelectedFormat() const {
  const QTreeWidgetItem* node = TypesTreeView_->Selected();
  return IsFormatNode(node) ? FormatOf(node) : nullptr;
}

void TTypesPage::TypesAdvButtonAddClick() {
  if (DataStorage != nullptr) {
    // The new format is edited outside the catalogue. Cancel simply destroys it, and nothing else
    // has changed.
    auto f = std::make_unique<TFormat>();
    if (EditFormatProperties(f->Category, f->Title, f->Order, f->FileExtension, f->TypeDescription,
                             f->FilePrefix, f->Search, f->ScanBytes)) {
      // f is empty after the move and must not be used below this line.
      DataStorage->Formats.Add(std::move(f));
      ReloadFileFormats();
      DataStorage->Modified = true;
    }
  }
  // Reached on every path, after a cancelled dialog too, so the keyboard goes on in the tree.
  TypesTreeView_->setFocus();
}

void TTypesPage::TypesAdvButtonModifyClick() {
  if (TFormat* f = SelectedFormat()) {
    // A copy, because the dialog's OK overwrites f->Category in place.
    const std::string oldCategory = f->Category;
    if (EditFormatProperties(f->Category, f->Title, f->Order, f->FileExtension, f->TypeDescription,
                             f->FilePrefix, f->Search, f->ScanBytes)) {
      QTreeWidgetItem* node = TypesTreeView_->Selected();
      ShowFormat(node, *f);
      // The dialog can change Search too, so the box has to follow; the category's box is
      // recomputed with it.
      TypesTreeView_->SetStateIndex(node, SearchState(*f));
      // A new category puts the node under another root, which takes a rebuild. Otherwise the node
      // is updated in place and the selection survives. The comparison is exact, so a mere change
      // of case rebuilds as well. The node pointer is not valid after this.
      if (f->Category != oldCategory) ReloadFileFormats();
      DataStorage->Modified = true;
    }
  }
  TypesTreeView_->setFocus();
}

void TTypesPage::TypesAdvButtonDeleteClick() {
  if (TFormat* f = SelectedFormat()) {
    QMessageBox question(QMessageBox::NoIcon, texts::DeleteCaption,
                         QString(texts::DeleteQuestion).arg(QString::fromStdString(f->Title)),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);  // a title is shown as typed, never as markup
    // Any answer but Yes keeps the format.
    if (question.exec() == QMessageBox::Yes) {
      // The node still carries f at this point, so the rebuild has to follow at once, before
      // anything reads the tree. f is not used again.
      DataStorage->Formats.Remove(f);
      ReloadFileFormats();
      DataStorage->Modified = true;
    }
  }
  TypesTreeView_->setFocus();
}

}  // namespace app
