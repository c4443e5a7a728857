#pragma once
// The wizard's file types page: the catalogue as a tree of categories with
// check boxes, and in advanced mode the format editor's buttons.
//
// The tree refers to the formats of DataStorage; every change of the
// catalogue made here sets its Modified flag.

#include <QIcon>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TFormat;

namespace app {

class TCheckBoxTreeView;

class TTypesPage : public QWidget {
  Q_OBJECT
 public:
  explicit TTypesPage(QWidget* parent = nullptr);

  // Rebuilds the tree from the catalogue.
  void ReloadFileFormats();
  // Lays the page out for the "Show advanced controls" tick.
  void TypesCheckBoxShowAdvancedClick();
  // The check box shows only in advanced mode; its tick stays as it is.
  void SetShowAdvancedVisible(bool visible);

  // The tree's click: copies the boxes into the formats' Search flags.
  void TypesTreeViewClick();
  void TypesAdvButtonAddClick();
  void TypesAdvButtonModifyClick();
  void TypesAdvButtonDeleteClick();

 protected:
  // The picture of a format's node: the shell's icon of its extension, or a
  // plain one when the shell has none.
  virtual QIcon FormatIcon(const TFormat& format) const;

 private:
  void CreateControls();
  void SetTabOrder();
  void EnableFormatButtons();
  void ShowFormat(QTreeWidgetItem* node, const TFormat& format) const;
  // Over an empty tree, why the catalogue holds no format.
  void ShowNoFormatReason();
  [[nodiscard]] TFormat* SelectedFormat() const;

  QLabel* Label8_ = nullptr;
  QPushButton* TypesAdvButtonAdd_ = nullptr;
  QPushButton* TypesAdvButtonModify_ = nullptr;
  QPushButton* TypesAdvButtonDelete_ = nullptr;
  QCheckBox* TypesCheckBoxShowAdvanced_ = nullptr;
  TCheckBoxTreeView* TypesTreeView_ = nullptr;
  QLabel* TypesLabelNoFormats_ = nullptr;
  QLabel* Label1_ = nullptr;
  QIcon CategoryIcon_;
  QIcon PlainFormatIcon_;
};

}  // namespace app
