#pragma once
// A tree view whose nodes carry a check box picture (a state index) that
// spreads down to the nodes below and is summarised in the nodes above.
//
// State indexes: -1 no box, 1 an empty box, 2 a ticked box, 3 a grey box
// (the nodes below differ). A state equal to StateIgnore (0 by default) is
// exempt: spreading leaves such a node and its subtree alone, and the
// summary climb stops there. The keyboard never changes a state.

#include <QPersistentModelIndex>
#include <QTreeWidget>

namespace app {

class TCheckBoxTreeView : public QTreeWidget {
  Q_OBJECT
 public:
  static constexpr int NoBox = -1;
  static constexpr int Clear = 1;
  static constexpr int Ticked = 2;
  static constexpr int Mixed = 3;

  explicit TCheckBoxTreeView(QWidget* parent = nullptr);

  // Spreading down and summarising up, as the header describes.
  bool StateRecursion = true;
  int StateIgnore = 0;

  // A new node has no box (-1); appending does not touch the parent's box.
  QTreeWidgetItem* InsertFirstRoot(const QString& text);
  QTreeWidgetItem* AppendChild(QTreeWidgetItem* parent, const QString& text);

  [[nodiscard]] static int StateIndex(const QTreeWidgetItem* node);
  // Setting a node's own value again does nothing. Setting 1 or 2 gives it to
  // every node below that differs (exempt subtrees stay), then recomputes the
  // nodes above, nearest first: 1 when every child is 1 or has no box, 2 when
  // every child is 2, 3 otherwise. Other values are only stored.
  void SetStateIndex(QTreeWidgetItem* node, int state);

  // The opaque reference a node carries; the tree never owns it.
  static void SetData(QTreeWidgetItem* node, void* data);
  [[nodiscard]] static void* Data(const QTreeWidgetItem* node);
  [[nodiscard]] static int Level(const QTreeWidgetItem* node);

  // Nodes in tree order: depth first, parents before their children.
  [[nodiscard]] int NodeCount() const;
  [[nodiscard]] QTreeWidgetItem* NodeAt(int position) const;
  // The selected node, or null.
  [[nodiscard]] QTreeWidgetItem* Selected() const;

  void BeginUpdate();
  void EndUpdate();

  // A node's model index and back, for the tree's accessibility.
  [[nodiscard]] QModelIndex IndexOf(const QTreeWidgetItem* node) const { return indexFromItem(node); }
  [[nodiscard]] QTreeWidgetItem* NodeOf(const QModelIndex& index) const { return itemFromIndex(index); }

  // The box's place inside the node's row, in viewport coordinates.
  [[nodiscard]] QRect StateBoxRect(const QTreeWidgetItem* node) const;

 signals:
  // Every mouse click in the tree, after a click on a box changed its state.
  void Click();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void updateGeometries() override;

 private:
  void SpreadDown(QTreeWidgetItem* node, int state);
  void SummariseUp(QTreeWidgetItem* node);
  [[nodiscard]] QTreeWidgetItem* BoxAt(const QPoint& pos) const;
  void RememberPress(QMouseEvent* event);
  void ToggleByClick(QTreeWidgetItem* node);

  QPersistentModelIndex PressedBox_;  // the node whose box the last press hit, if any
  int UpdateDepth_ = 0;
  bool FittingColumn_ = false;
};

}  // namespace app
