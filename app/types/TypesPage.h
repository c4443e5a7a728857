#pragma once
// The wizard's file types page: the catalogue as a tree of categories with
// check boxes, and in advanced mode the format editor's buttons.

#include <QWidget>

namespace app {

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
};

}  // namespace app
