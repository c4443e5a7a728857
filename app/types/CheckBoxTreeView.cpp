/*
 * Keeps a box state in each node's item data, draws it with a delegate and changes it on clicks. A
 * press remembers the box under the mouse; a release over the same box toggles it through
 * SetStateIndex, which can pass the state down to the children and then work out the ancestors'
 * states. Painting and hit testing share one rectangle function, so the clickable area matches the
 * picture. BeginUpdate and EndUpdate calls nest, and painting resumes at the outermost EndUpdate.
 */
#include "app/types/CheckBoxTreeView.h"

#include <QAccessible>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <array>

#include "app/types/CheckBoxTreeAccessible.h"
#include "app/types/TypesPictures.h"

namespace app {
namespace {

constexpr int StateRole = Qt::UserRole + 1;
constexpr int DataRole = Qt::UserRole + 2;
constexpr int BoxSize = 16;
constexpr int BoxGap = 2;  // between the box and the node's own picture

QRect BoxInRow(const QRect& row) {
  // In a row 20 pixels high the box starts (20 - 16) / 2 = 2 pixels below the top.
  return QRect(row.left() + 1, row.top() + (row.height() - BoxSize) / 2, BoxSize, BoxSize);
}

bool HasBox(int state) { return state >= TCheckBoxTreeView::Clear && state <= TCheckBoxTreeView::Mixed; }

// Draws the state picture in front of the node's own picture and text.
class TStateDelegate : public QStyledItemDelegate {
 public:
  explicit TStateDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    for (int state = TCheckBoxTreeView::Clear; state <= TCheckBoxTreeView::Mixed; ++state) {
      // The state number is the array index, so Clear to Mixed must stay within 0 to 3.
      Pictures_[static_cast<std::size_t>(state)] = StatePicture(state);
    }
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem row = option;
    initStyleOption(&row, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : nullptr;
    // The background goes first and over the full row; the base paint below starts 18 pixels in
    // and would leave the strip behind the box without the selection colour.
    if (style != nullptr) style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, widget);
    const int state = index.data(StateRole).toInt();
    if (HasBox(state)) {
      painter->drawPixmap(BoxInRow(option.rect), Pictures_[static_cast<std::size_t>(state)]);
    }
    QStyleOptionViewItem rest = option;
    rest.rect.setLeft(option.rect.left() + BoxSize + BoxGap);
    QStyledItemDelegate::paint(painter, rest, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    return QSize(size.width() + BoxSize + BoxGap, qMax(size.height(), BoxSize + 2));
  }

 private:
  std::array<QPixmap, 4> Pictures_;
};

}  // namespace

TCheckBoxTreeView::TCheckBoxTreeView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  header()->hide();
  // The one column spans the view, and grows past it for long texts, which
  // then scroll sideways instead of being cut.
  header()->setStretchLastSection(false);
  setIndentation(19);
  setIconSize(QSize(16, 16));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setItemDelegate(new TStateDelegate(this));
  // Assistive technology reads the boxes' states from the tree's own view.
  static const bool accessible = [] {
    QAccessible::installFactory(CheckBoxTreeAccessibleFactory);
    return true;
  }();
  (void)accessible;
}

void TCheckBoxTreeView::updateGeometries() {
  if (!FittingColumn_) {
    // Resizing the section can bring Qt back into this method; the flag stops the inner call from
    // resizing again.
    FittingColumn_ = true;
    // In a 200-pixel viewport, a 260-pixel text gives a 260-pixel column and a 120-pixel text a
    // 200-pixel one. The base call follows, so the scroll bars are set for the new width.
    const int wanted = qMax(viewport()->width(), sizeHintForColumn(0));
    if (header()->sectionSize(0) != wanted) header()->resizeSection(0, wanted);
    FittingColumn_ = false;
  }
  QTreeWidget::updateGeometries();
}

QTreeWidgetItem* TCheckBoxTreeView::InsertFirstRoot(const QString& text) {
  auto* node = new QTreeWidgetItem(QStringList{text});
  // Stored explicitly, because a missing value would read as 0 in StateIndex.
  node->setData(0, StateRole, NoBox);
  insertTopLevelItem(0, node);
  return node;
}

QTreeWidgetItem* TCheckBoxTreeView::AppendChild(QTreeWidgetItem* parent, const QString& text) {
  auto* node = new QTreeWidgetItem(parent, QStringList{text});
  node->setData(0, StateRole, NoBox);
  return node;
}

int TCheckBoxTreeView::StateIndex(const QTreeWidgetItem* node) {
  return node->data(0, StateRole).toInt();
}

void TCheckBoxTreeView::SetStateIndex(QTreeWidgetItem* node, int state) {
  if (StateIndex(node) == state) return;
  node->setData(0, StateRole, state);
  // States other than Clear and Ticked stay on this node alone. SpreadDown and SummariseUp write
  // the role directly, so they do not come back here.
  if (!StateRecursion || (state != Clear && state != Ticked)) return;
  SpreadDown(node, state);
  SummariseUp(node->parent());
}

void TCheckBoxTreeView::SpreadDown(QTreeWidgetItem* node, int state) {
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    const int current = StateIndex(child);
    // An exempt child keeps its state and shields its subtree; one that
    // already agrees is left as it is, with the nodes below it.
    if (current == StateIgnore || current == state) continue;
    child->setData(0, StateRole, state);
    SpreadDown(child, state);
  }
}

void TCheckBoxTreeView::SummariseUp(QTreeWidgetItem* node) {
  for (; node != nullptr; node = node->parent()) {
    // An exempt ancestor ends the climb, so this call leaves the nodes above it unchanged.
    if (StateIndex(node) == StateIgnore) return;
    // Children Ticked and Clear make both flags false, which gives Mixed. Ticked and NoBox do the
    // same, as NoBox counts as clear; a Mixed child also turns both flags off.
    bool allClear = true;
    bool allTicked = true;
    for (int i = 0; i < node->childCount(); ++i) {
      const int state = StateIndex(node->child(i));
      allClear = allClear && (state == Clear || state == NoBox);
      allTicked = allTicked && state == Ticked;
    }
    node->setData(0, StateRole, allClear ? Clear : allTicked ? Ticked : Mixed);
  }
}

void TCheckBoxTreeView::SetData(QTreeWidgetItem* node, void* data) {
  node->setData(0, DataRole, QVariant::fromValue(data));
}

void* TCheckBoxTreeView::Data(const QTreeWidgetItem* node) {
  return node->data(0, DataRole).value<void*>();
}

int TCheckBoxTreeView::Level(const QTreeWidgetItem* node) {
  int level = 0;
  for (const QTreeWidgetItem* up = node->parent(); up != nullptr; up = up->parent()) ++level;
  return level;
}

int TCheckBoxTreeView::NodeCount() const {
  int count = 0;
  // The iterator visits the nodes in tree order, folded ones included. It takes a non-const tree,
  // hence the cast, though nothing is changed.
  for (QTreeWidgetItemIterator it(const_cast<TCheckBoxTreeView*>(this)); *it != nullptr; ++it) ++count;
  return count;
}

QTreeWidgetItem* TCheckBoxTreeView::NodeAt(int position) const {
  if (position < 0) return nullptr;
  QTreeWidgetItemIterator it(const_cast<TCheckBoxTreeView*>(this));
  for (int i = 0; i < position && *it != nullptr; ++i) ++it;
  return *it;
}

QTreeWidgetItem* TCheckBoxTreeView::Selected() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? nullptr : selected.first();
}

void TCheckBoxTreeView::BeginUpdate() {
  if (UpdateDepth_++ == 0) setUpdatesEnabled(false);
}

void TCheckBoxTreeView::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored, so the depth cannot fall below zero.
  if (UpdateDepth_ > 0 && --UpdateDepth_ == 0) setUpdatesEnabled(true);
}

QRect TCheckBoxTreeView::StateBoxRect(const QTreeWidgetItem* node) const {
  return BoxInRow(visualItemRect(node));
}

QTreeWidgetItem* TCheckBoxTreeView::BoxAt(const QPoint& pos) const {
  QTreeWidgetItem* node = itemAt(pos);
  if (node == nullptr || !HasBox(StateIndex(node))) return nullptr;
  // itemAt() answers for the whole row, so the box itself is tested here.
  return StateBoxRect(node).contains(pos) ? node : nullptr;
}

void TCheckBoxTreeView::ToggleByClick(QTreeWidgetItem* node) {
  // A click clears a Mixed box, and the next click ticks it.
  SetStateIndex(node, StateIndex(node) == Clear ? Ticked : Clear);
  viewport()->update();
}

void TCheckBoxTreeView::RememberPress(QMouseEvent* event) {
  QTreeWidgetItem* box = event->button() == Qt::LeftButton ? BoxAt(event->position().toPoint()) : nullptr;
  // A persistent index turns invalid if the node is removed before the release, where a pointer
  // would dangle. A press elsewhere clears it.
  PressedBox_ = box != nullptr ? QPersistentModelIndex(indexFromItem(box)) : QPersistentModelIndex();
}

void TCheckBoxTreeView::mousePressEvent(QMouseEvent* event) {
  RememberPress(event);
  QTreeWidget::mousePressEvent(event);
}

void TCheckBoxTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click on a box is a click like the first,
  // and does not fold the node.
  RememberPress(event);
  if (PressedBox_.isValid()) return;
  QTreeWidget::mouseDoubleClickEvent(event);
}

void TCheckBoxTreeView::mouseReleaseEvent(QMouseEvent* event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  QTreeWidgetItem* pressed = PressedBox_.isValid() ? itemFromIndex(PressedBox_) : nullptr;
  // Used up here, so a later release without its own press toggles nothing.
  PressedBox_ = QPersistentModelIndex();
  if (pressed != nullptr && BoxAt(event->position().toPoint()) == pressed) ToggleByClick(pressed);
  // Sent for each left release, on a box or not, and after the toggle, so a handler sees the new
  // state.
  emit Click();
}

}  // namespace app
