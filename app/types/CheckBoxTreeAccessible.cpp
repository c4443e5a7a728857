/*
 * Presents the tree to assistive technology as a flat list of nodes under one tree interface. Qt
 * calls the factory for a tree widget; the interface it gets back creates node interfaces on
 * demand and remembers their ids by node address. A node interface holds a persistent index
 * instead of a node pointer, so it can tell when its node is gone. Text, position and state are
 * read from the live tree at each query.
 */
#include "app/types/CheckBoxTreeAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <map>

#include "app/types/CheckBoxTreeView.h"

namespace app {
namespace {

// One node of the tree.
class TNodeAccessible : public QAccessibleInterface {
 public:
  TNodeAccessible(TCheckBoxTreeView* tree, QTreeWidgetItem* node)
      : Tree_(tree), Index_(tree->IndexOf(node)) {}

  bool isValid() const override { return Tree_ != nullptr && Index_.isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return Tree_ != nullptr ? Tree_->window()->windowHandle() : nullptr; }
  // Nested nodes name the tree as their parent too and report no children; nesting shows only in
  // the expandable and expanded states.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Tree_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::Role role() const override { return QAccessible::TreeItem; }

  // Goes through the index each time. Once the node or the tree is gone the answer is nullptr,
  // which the queries below test first.
  QTreeWidgetItem* Node() const { return isValid() ? Tree_->NodeOf(Index_) : nullptr; }

  QString text(QAccessible::Text kind) const override {
    const QTreeWidgetItem* node = Node();
    if (node == nullptr || kind != QAccessible::Name) return {};
    return node->text(0);
  }

  QRect rect() const override {
    const QTreeWidgetItem* node = Node();
    if (node == nullptr) return {};
    const QRect row = Tree_->visualItemRect(node);
    // visualItemRect() is in viewport coordinates, while accessibility wants screen ones.
    return QRect(Tree_->viewport()->mapToGlobal(row.topLeft()), row.size());
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    const QTreeWidgetItem* node = Node();
    if (node == nullptr) {
      state.invalid = true;
      return state;
    }
    const int box = TCheckBoxTreeView::StateIndex(node);
    // The exempt state is ruled out on its own, even if it lies between Clear and Mixed; checked
    // and mixed then stay false too.
    const bool hasBox = box >= TCheckBoxTreeView::Clear && box <= TCheckBoxTreeView::Mixed && box != Tree_->StateIgnore;
    state.checkable = hasBox;
    state.checked = hasBox && box == TCheckBoxTreeView::Ticked;
    state.checkStateMixed = hasBox && box == TCheckBoxTreeView::Mixed;
    state.selectable = true;
    state.focusable = true;
    state.selected = node->isSelected();
    state.focused = Tree_->currentItem() == node;
    state.expandable = node->childCount() > 0;
    state.expanded = node->isExpanded();
    state.invisible = node->isHidden() || !Tree_->isVisible();
    return state;
  }

 private:
  QPointer<TCheckBoxTreeView> Tree_;
  QPersistentModelIndex Index_;
};

// The tree: its nodes in tree order are its children.
class TTreeAccessible : public QAccessibleWidget {
 public:
  explicit TTreeAccessible(TCheckBoxTreeView* tree) : QAccessibleWidget(tree, QAccessible::Tree) {}
  ~TTreeAccessible() override {
    // Qt's registry owns the registered interfaces, so they are removed by id and not with delete.
    for (const auto& [node, id] : Nodes_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return Tree()->NodeCount(); }

  QAccessibleInterface* child(int index) const override { return NodeInterface(Tree()->NodeAt(index)); }

  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* node = dynamic_cast<const TNodeAccessible*>(child);
    if (node == nullptr || node->Node() == nullptr) return -1;
    for (int position = 0; position < Tree()->NodeCount(); ++position) {
      if (Tree()->NodeAt(position) == node->Node()) return position;
    }
    return -1;
  }

  QAccessibleInterface* focusChild() const override { return NodeInterface(Tree()->currentItem()); }

  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint inside = Tree()->viewport()->mapFromGlobal(QPoint(x, y));
    return NodeInterface(Tree()->itemAt(inside));
  }

 private:
  TCheckBoxTreeView* Tree() const { return static_cast<TCheckBoxTreeView*>(widget()); }

  // One interface per node for as long as the node lives; a node that a
  // rebuild removed gives up its interface.
  QAccessibleInterface* NodeInterface(QTreeWidgetItem* node) const {
    if (node == nullptr) return nullptr;
    if (const auto known = Nodes_.find(node); known != Nodes_.end()) {
      QAccessibleInterface* kept = QAccessible::accessibleInterface(known->second);
      // A new node can get the address of a deleted one, so a match in the map is not enough. The
      // old interface's index is invalid by then and its Node() answers nullptr, so the entry is
      // dropped and made afresh below.
      if (kept != nullptr && static_cast<TNodeAccessible*>(kept)->Node() == node) return kept;
      QAccessible::deleteAccessibleInterface(known->second);
      Nodes_.erase(known);
    }
    auto* created = new TNodeAccessible(Tree(), node);
    Nodes_[node] = QAccessible::registerAccessibleInterface(created);
    return created;
  }

  // The keys serve as addresses only and are not dereferenced, since a node may have been deleted.
  // Const queries fill the map, hence mutable.
  mutable std::map<const QTreeWidgetItem*, QAccessible::Id> Nodes_;
};

}  // namespace

QAccessibleInterface* CheckBoxTreeAccessibleFactory(const QString&, QObject* object) {
  auto* tree = qobject_cast<TCheckBoxTreeView*>(object);
  // nullptr for other objects lets Qt go on to its other factories.
  return tree != nullptr ? new TTreeAccessible(tree) : nullptr;
}

}  // namespace app
