#pragma once
// The check-box tree as assistive technology sees it: a tree whose items are
// its nodes in tree order, each with its box's state (ticked is "checked", a
// grey box "mixed", an empty box not checked; a node without a box, or an
// exempt one, is not checkable). The boxes are pictures, so Qt's own view of
// the tree would show plain cells.

class QAccessibleInterface;
class QObject;
class QString;

namespace app {

// The accessibility factory for TCheckBoxTreeView; installed once by the
// first tree.
QAccessibleInterface* CheckBoxTreeAccessibleFactory(const QString& className, QObject* object);

}  // namespace app
