/*
 * Exercises a tree whose nodes carry a numbered box state: -1 no box, 0 exempt, 1 clear, 2 ticked,
 * 3 grey. Tests load a six-node tree from a string of states, change one node by code, mouse or
 * keyboard, and compare the whole tree written back as a string. A change spreads down to the
 * children and is then summarised up through the parents, unless StateRecursion is off. The input
 * tests need a shown and expanded tree, and the accessibility tests read the same states through
 * Qt's interfaces.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/types/CheckBoxTreeView.h"
#include "app/types/TypesPictures.h"

using app::TCheckBoxTreeView;

namespace {

// R
// ├─ A
// │  ├─ A1
// │  └─ A2
// └─ B
//    └─ B1
// States are written in tree order, R A A1 A2 B B1, e.g. "1 3 1 2 2 2".
class ThreeLevelTree {
 public:
  ThreeLevelTree() {
    R = tree.InsertFirstRoot("R");
    A = tree.AppendChild(R, "A");
    A1 = tree.AppendChild(A, "A1");
    A2 = tree.AppendChild(A, "A2");
    B = tree.AppendChild(R, "B");
    B1 = tree.AppendChild(B, "B1");
  }

  // Stores the states as they are written, without spreading or summarising.
  void Load(const std::string& states) {
    // With recursion on, each stored state would alter nodes around it, and a deliberately
    // inconsistent start such as "1 2 1 2 1 1" could not be set up.
    tree.StateRecursion = false;
    std::istringstream in(states);
    for (QTreeWidgetItem* node : Nodes()) {
      int state = 0;
      in >> state;
      // If the string holds fewer than six numbers, state keeps its initial 0, so the remaining
      // nodes become exempt.
      tree.SetStateIndex(node, state);
    }
    // Recursion is switched on whatever it was before, so a test that wants it off must do so
    // after Load.
    tree.StateRecursion = true;
  }

  // Writes the states in the order and format that Load reads, so a result can be compared
  // directly with a table row.
  std::string States() const {
    std::string out;
    for (QTreeWidgetItem* node : Nodes()) {
      if (!out.empty()) out += ' ';
      out += std::to_string(TCheckBoxTreeView::StateIndex(node));
    }
    return out;
  }

  // Gives nullptr for an unknown name; the table tests pass the result on unchecked, so their node
  // names must be exact.
  QTreeWidgetItem* Named(const std::string& name) const {
    for (QTreeWidgetItem* node : Nodes()) {
      if (node->text(0).toStdString() == name) return node;
    }
    return nullptr;
  }

  // This order gives every state string its meaning; Load, States and the index checks all depend
  // on it.
  std::vector<QTreeWidgetItem*> Nodes() const { return {R, A, A1, A2, B, B1}; }

  // The tree owns its items, so the pointers below dangle once it is cleared.
  TCheckBoxTreeView tree;
  QTreeWidgetItem* R;
  QTreeWidgetItem* A;
  QTreeWidgetItem* A1;
  QTreeWidgetItem* A2;
  QTreeWidgetItem* B;
  QTreeWidgetItem* B1;
};

// One row: the tree before, the node that is set and its new state, and the whole tree expected
// afterwards. Name becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
struct SpreadCase {
  const char* Name;
  const char* Before;
  const char* Node;
  int State;
  const char* After;
};

class CheckBoxTreeSpread : public testing::TestWithParam<SpreadCase> {};

// Clearing A1 in an all-ticked tree shows the climb: A now has children 1 and 2 and turns 3, then
// R has 3 and 2 and turns 3 as well, giving "3 3 1 2 2 2". Going down, a child that is exempt or
// already has the new state is left alone with its whole subtree: ticking R in "1 2 1 2 1 1" skips
// A, so A1 stays 1.
TEST_P(CheckBoxTreeSpread, SetsTheStatesBelowAndAbove) {
  const SpreadCase& row = GetParam();
  ThreeLevelTree t;
  t.Load(row.Before);
  // Only 1 and 2 spread. A child at -1 takes the new state on the way down, but in the climb it
  // counts as clear and keeps its -1.
  t.tree.SetStateIndex(t.Named(row.Node), row.State);
  EXPECT_EQ(t.States(), row.After);
}

// Before and after: R A A1 A2 B B1.
const SpreadCase SpreadCases[] = {
    {"TickingTheRootTicksEveryNode", "1 1 1 1 1 1", "R", 2, "2 2 2 2 2 2"},
    {"ClearingTheRootClearsEveryNode", "2 2 2 2 2 2", "R", 1, "1 1 1 1 1 1"},
    {"ClearingAGreyRootClearsEveryNode", "3 3 1 2 2 2", "R", 1, "1 1 1 1 1 1"},
    {"TickingTheLastClearLeafTicksItsParentAndTheRoot", "3 3 1 2 2 2", "A1", 2, "2 2 2 2 2 2"},
    {"ClearingOneLeafGreysItsParentAndTheRoot", "2 2 2 2 2 2", "A1", 1, "3 3 1 2 2 2"},
    {"ClearingEveryLeafOfABranchLeavesTheRootGrey", "3 3 1 2 2 2", "A2", 1, "3 1 1 1 2 2"},
    {"TickingAMiddleNodeTicksItsLeavesAndSummarisesTheRoot", "1 1 1 1 1 1", "A", 2, "3 2 2 2 1 1"},
    {"AnExemptChildKeepsItsStateAndItsSubtree", "2 0 2 2 2 2", "R", 1, "1 0 2 2 1 1"},
    {"AnExemptLeafKeepsItsState", "1 1 0 1 1 1", "A", 2, "3 2 0 2 1 1"},
    {"AChildThatAgreesIsNotDescended", "1 2 1 2 1 1", "R", 2, "2 2 1 2 2 2"},
    {"TheClimbStopsAtAnExemptNode", "0 3 1 2 1 1", "A1", 2, "0 2 2 2 1 1"},
    {"ChildrenWithoutBoxesCountAsClear", "3 3 -1 2 2 2", "A2", 1, "3 1 -1 1 2 2"},
    {"ChildrenWithoutBoxesAreNotTicked", "1 1 -1 1 1 1", "A2", 2, "3 3 -1 2 1 1"},
    {"AnExemptChildMakesItsParentGrey", "1 1 0 2 1 1", "A2", 1, "3 3 0 1 1 1"},
    {"NoBoxBelowGetsTheNewState", "-1 -1 -1 -1 -1 -1", "R", 2, "2 2 2 2 2 2"},
    {"SettingTheSameStateDoesNothing", "1 2 1 1 1 1", "A", 2, "1 2 1 1 1 1"},
    {"AGreyStateSetByCodeIsOnlyStored", "1 1 1 1 1 1", "A", 3, "1 3 1 1 1 1"},
    {"NoBoxSetByCodeIsOnlyStored", "2 2 2 2 2 2", "A1", -1, "2 2 -1 2 2 2"},
    {"AnExemptStateSetByCodeIsOnlyStored", "2 2 2 2 2 2", "B", 0, "2 2 2 2 0 2"},
};

// The lambda turns each row's Name into the test's suffix, so a failure names the rule and not
// just an index.
INSTANTIATE_TEST_SUITE_P(Table, CheckBoxTreeSpread, testing::ValuesIn(SpreadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CheckBoxTree, WithoutRecursionAStateIsOnlyStored) {
  ThreeLevelTree t;
  t.Load("1 1 1 1 1 1");
  t.tree.StateRecursion = false;
  t.tree.SetStateIndex(t.A, 2);
  EXPECT_EQ(t.States(), "1 2 1 1 1 1");
}

TEST(CheckBoxTree, AnotherExemptStateCanBeChosen) {
  ThreeLevelTree t;
  t.Load("2 2 2 2 3 2");
  // With 3 exempt in place of 0, clearing R passes over B, and B1 below it keeps its 2.
  t.tree.StateIgnore = 3;
  t.tree.SetStateIndex(t.R, 1);
  EXPECT_EQ(t.States(), "1 1 1 1 3 2");
}

TEST(CheckBoxTree, NewNodesHaveNoBoxAndLeaveTheirParentAlone) {
  TCheckBoxTreeView tree;
  QTreeWidgetItem* root = tree.InsertFirstRoot("root");
  tree.SetStateIndex(root, 2);
  QTreeWidgetItem* child = tree.AppendChild(root, "child");
  EXPECT_EQ(TCheckBoxTreeView::StateIndex(child), TCheckBoxTreeView::NoBox);
  // Adding a child without a box does not run the summary, which would have counted it as clear
  // and changed the root.
  EXPECT_EQ(TCheckBoxTreeView::StateIndex(root), 2);
}

// Each insertion goes before the existing roots, so a, b, c end up as c, b, a.
TEST(CheckBoxTree, RootsInsertedFirstStandInReverseOrder) {
  TCheckBoxTreeView tree;
  for (const char* name : {"a", "b", "c"}) tree.InsertFirstRoot(name);
  ASSERT_EQ(tree.topLevelItemCount(), 3);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "c");
  EXPECT_EQ(tree.topLevelItem(2)->text(0), "a");
}

TEST(CheckBoxTree, NodesAreCountedAndFoundInTreeOrder) {
  ThreeLevelTree t;
  EXPECT_EQ(t.tree.NodeCount(), 6);
  const std::vector<QTreeWidgetItem*> nodes = t.Nodes();
  // Indexes run depth first from zero, so 3 is A2 and 4 is B, although B is a sibling of A.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.tree.NodeAt(i), nodes[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(t.tree.NodeAt(6), nullptr);
  EXPECT_EQ(t.tree.NodeAt(-1), nullptr);
  EXPECT_EQ(TCheckBoxTreeView::Level(t.R), 0);
  EXPECT_EQ(TCheckBoxTreeView::Level(t.A), 1);
  EXPECT_EQ(TCheckBoxTreeView::Level(t.B1), 2);
  // Deletes all six items; the node pointers in t must not be used after this.
  t.tree.clear();
  EXPECT_EQ(t.tree.NodeCount(), 0);
  EXPECT_EQ(t.tree.NodeAt(0), nullptr);
}

TEST(CheckBoxTree, NodesCarryTheirDataReference) {
  TCheckBoxTreeView tree;
  // Lives on the stack, so the node may hold its address but must not delete it.
  int record = 7;
  QTreeWidgetItem* node = tree.InsertFirstRoot("n");
  EXPECT_EQ(TCheckBoxTreeView::Data(node), nullptr);
  TCheckBoxTreeView::SetData(node, &record);
  EXPECT_EQ(TCheckBoxTreeView::Data(node), &record);
}

// Painting resumes at the EndUpdate that matches the first BeginUpdate. The third call has no
// partner and must leave updates enabled.
TEST(CheckBoxTree, UpdatesNestAndResumeOnce) {
  TCheckBoxTreeView tree;
  tree.BeginUpdate();
  tree.BeginUpdate();
  tree.EndUpdate();
  EXPECT_FALSE(tree.updatesEnabled());
  tree.EndUpdate();
  EXPECT_TRUE(tree.updatesEnabled());
  tree.EndUpdate();
  EXPECT_TRUE(tree.updatesEnabled());
}

TEST(CheckBoxTree, EveryBoxStateHasItsOwnPicture) {
  // QPixmap offers no comparison of its contents, so the pictures are compared as images.
  const QImage clear = app::StatePicture(1).toImage();
  const QImage ticked = app::StatePicture(2).toImage();
  const QImage grey = app::StatePicture(3).toImage();
  for (const QImage* image : {&clear, &ticked, &grey}) {
    ASSERT_FALSE(image->isNull());
    // An image's size is in device pixels: 16 by 16 at ratio 1, 32 by 32 at ratio 2.
    EXPECT_EQ(image->size(), QSize(16, 16) * app::StatePicture(1).devicePixelRatio());
  }
  EXPECT_NE(clear, ticked);
  EXPECT_NE(clear, grey);
  EXPECT_NE(ticked, grey);
  EXPECT_TRUE(app::StatePicture(-1).isNull());
  EXPECT_TRUE(app::StatePicture(0).isNull());
}

// The mouse and the keyboard on a shown tree.
class CheckBoxTreeInput : public testing::Test {
 protected:
  // Rows have usable rectangles only when their parents are expanded and the view is laid out, so
  // both come before any click. If the window is not exposed, the fatal failure keeps the test
  // body from running.
  void SetUp() override {
    t.tree.resize(300, 200);
    t.tree.expandAll();
    t.tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tree));
  }

  // Mouse events go to the viewport, not the tree, because item rectangles are in viewport
  // coordinates.
  void ClickBox(QTreeWidgetItem* node) {
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, t.tree.StateBoxRect(node).center());
  }
  void ClickText(QTreeWidgetItem* node) {
    const QRect row = t.tree.visualItemRect(node);
    // Fifty pixels from the row's left edge is meant to land to the right of the box, on the text.
    QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, QPoint(row.left() + 50, row.center().y()));
  }

  ThreeLevelTree t;
};

struct ClickCase {
  const char* Name;
  const char* Before;
  const char* Node;
  const char* After;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the one from CheckBoxTreeInput.
class CheckBoxTreeClick : public CheckBoxTreeInput, public testing::WithParamInterface<ClickCase> {};

// A click turns 1 into 2, and both 2 and 3 into 1, then spreads as SetStateIndex does. Clicking A2
// in an all-ticked tree clears it and greys A and R: "3 3 2 1 2 2".
TEST_P(CheckBoxTreeClick, TurnsTheBoxAndSpreads) {
  const ClickCase& row = GetParam();
  t.Load(row.Before);
  ClickBox(t.Named(row.Node));
  EXPECT_EQ(t.States(), row.After);
}

// The last two rows click a node at -1 and one at 0: neither changes, nor does anything around it.
const ClickCase ClickCases[] = {
    {"AClearBoxIsTicked", "1 1 1 1 1 1", "R", "2 2 2 2 2 2"},
    {"ATickedBoxIsCleared", "2 2 2 2 2 2", "R", "1 1 1 1 1 1"},
    {"AGreyBoxIsCleared", "3 3 1 2 2 2", "R", "1 1 1 1 1 1"},
    {"ALeafUpdatesItsParents", "2 2 2 2 2 2", "A2", "3 3 2 1 2 2"},
    {"ANodeWithoutABoxKeepsIt", "3 -1 1 2 2 2", "A", "3 -1 1 2 2 2"},
    {"AnExemptNodeKeepsIt", "3 0 1 2 2 2", "A", "3 0 1 2 2 2"},
};

INSTANTIATE_TEST_SUITE_P(Table, CheckBoxTreeClick, testing::ValuesIn(ClickCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CheckBoxTreeInput, TheClickEventSeesTheNewStates) {
  t.Load("1 1 1 1 1 1");
  std::vector<std::string> seen;
  // The states are recorded inside the handler, so one entry of "3 2 2 2 1 1" proves that the
  // signal comes once and after both the spread and the climb.
  QObject::connect(&t.tree, &TCheckBoxTreeView::Click, [&] { seen.push_back(t.States()); });
  ClickBox(t.A);
  EXPECT_EQ(seen, std::vector<std::string>{"3 2 2 2 1 1"});
}

TEST_F(CheckBoxTreeInput, AClickBesideTheBoxSelectsWithoutChangingStates) {
  t.Load("1 1 1 1 1 1");
  QSignalSpy clicks(&t.tree, &TCheckBoxTreeView::Click);
  ClickText(t.A1);
  EXPECT_EQ(t.States(), "1 1 1 1 1 1");
  // Click reports any left click in the tree, not just a changed box, so its listeners cannot take
  // it as a sign of new states.
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(t.tree.Selected(), t.A1);
}

TEST_F(CheckBoxTreeInput, AClickOnTheEmptyAreaIsStillAClick) {
  QSignalSpy clicks(&t.tree, &TCheckBoxTreeView::Click);
  // The six rows end above y = 190 in a tree 200 pixels high, so no node lies there.
  QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, QPoint(150, 190));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(t.tree.Selected(), nullptr);
}

// The first click ticks A and its leaves and greys R; the second clears A, and the climb clears R.
// Exactly two entries means the closing release adds no third turn. A stays expanded, although a
// double click on a row normally folds it in a QTreeView.
TEST_F(CheckBoxTreeInput, ADoubleClickOnABoxTurnsItTwiceAndKeepsTheNodeOpen) {
  t.Load("1 1 1 1 1 1");
  std::vector<std::string> seen;
  QObject::connect(&t.tree, &TCheckBoxTreeView::Click, [&] { seen.push_back(t.States()); });
  // What the platform sends for a double click: press, release, double click, release.
  const QPoint box = t.tree.StateBoxRect(t.A).center();
  QTest::mouseClick(t.tree.viewport(), Qt::LeftButton, {}, box);
  QTest::mouseDClick(t.tree.viewport(), Qt::LeftButton, {}, box);
  QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(seen, (std::vector<std::string>{"3 2 2 2 1 1", "1 1 1 1 1 1"}));
  EXPECT_TRUE(t.A->isExpanded());
}

// Press and release must fall on the same box. Here they fall on A and B, and neither turns.
TEST_F(CheckBoxTreeInput, APressThatLeavesTheBoxChangesNothing) {
  t.Load("1 1 1 1 1 1");
  QTest::mousePress(t.tree.viewport(), Qt::LeftButton, {}, t.tree.StateBoxRect(t.A).center());
  QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, t.tree.StateBoxRect(t.B).center());
  EXPECT_EQ(t.States(), "1 1 1 1 1 1");
}

TEST_F(CheckBoxTreeInput, TheRightButtonChangesNothing) {
  t.Load("1 1 1 1 1 1");
  QTest::mouseClick(t.tree.viewport(), Qt::RightButton, {}, t.tree.StateBoxRect(t.A).center());
  EXPECT_EQ(t.States(), "1 1 1 1 1 1");
}

TEST_F(CheckBoxTreeInput, TheKeyboardNeverChangesAState) {
  t.Load("1 1 1 1 1 1");
  t.tree.setFocus();
  t.tree.setCurrentItem(t.A1);
  // Space comes twice, once on A1 and again after Down has moved to another node. Plus, minus and
  // asterisk are the keys with which a QTreeView opens and closes nodes.
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Plus, Qt::Key_Minus,
                      Qt::Key_Asterisk, Qt::Key_Down, Qt::Key_Space}) {
    QTest::keyClick(&t.tree, key);
  }
  EXPECT_EQ(t.States(), "1 1 1 1 1 1");
}

// Assistive technology reads each node's box through Qt's accessibility: a
// ticked box is checked, a grey one mixed, an empty one checkable and not
// checked; a node without a box, or an exempt one, is not checkable.
struct AccessibleState {
  bool checkable;
  bool checked;
  bool mixed;
  // EXPECT_EQ needs the comparison, and the stream operator makes a failure print the three flags
  // by name.
  friend bool operator==(const AccessibleState&, const AccessibleState&) = default;
  friend std::ostream& operator<<(std::ostream& out, const AccessibleState& s) {
    return out << "checkable " << s.checkable << " checked " << s.checked << " mixed " << s.mixed;
  }
};

// The caller must pass a valid interface. The flags are bit-fields, which the braces would refuse
// to narrow to bool without the casts.
AccessibleState Seen(QAccessibleInterface* node) {
  const QAccessible::State state = node->state();
  return {static_cast<bool>(state.checkable), static_cast<bool>(state.checked),
          static_cast<bool>(state.checkStateMixed)};
}

TEST_F(CheckBoxTreeInput, AccessibilityShowsEveryNodesBoxState) {
  t.Load("3 -1 1 2 0 2");
  // Qt keeps the interface in its own cache, so the test does not delete it.
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&t.tree);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->role(), QAccessible::Tree);
  // All six nodes are direct children of the tree here, whatever their depth, in the same order as
  // the state string: child 2 is A1.
  ASSERT_EQ(tree->childCount(), 6);
  const std::vector<std::pair<std::string, AccessibleState>> expected = {
      {"R", {true, false, true}},  {"A", {false, false, false}}, {"A1", {true, false, false}},
      {"A2", {true, true, false}}, {"B", {false, false, false}}, {"B1", {true, true, false}}};
  for (int i = 0; i < tree->childCount(); ++i) {
    QAccessibleInterface* node = tree->child(i);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::TreeItem);
    EXPECT_EQ(node->text(QAccessible::Name).toStdString(), expected[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(Seen(node), expected[static_cast<std::size_t>(i)].second) << expected[static_cast<std::size_t>(i)].first;
    // Checks the way back from a node to its index, which must agree with child(i).
    EXPECT_EQ(tree->indexOfChild(node), i);
  }
}

TEST_F(CheckBoxTreeInput, AccessibilityFollowsAClickAndTheFocusedNode) {
  t.Load("1 1 1 1 1 1");
  QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&t.tree);
  ClickBox(t.A2);
  // Ticking A2 greys A and R, so child 0, the root, reads as mixed and child 3, A2 itself, as
  // checked.
  EXPECT_EQ(Seen(tree->child(0)), (AccessibleState{true, false, true}));
  EXPECT_EQ(Seen(tree->child(3)), (AccessibleState{true, true, false}));
  t.tree.setCurrentItem(t.B1);
  ASSERT_NE(tree->focusChild(), nullptr);
  EXPECT_EQ(tree->focusChild()->text(QAccessible::Name), "B1");
  EXPECT_TRUE(tree->focusChild()->state().focused);
  const QRect row = t.tree.visualItemRect(t.A1);
  // childAt expects screen coordinates, while visualItemRect gives viewport ones.
  const QPoint inside = t.tree.viewport()->mapToGlobal(row.center());
  ASSERT_NE(tree->childAt(inside.x(), inside.y()), nullptr);
  EXPECT_EQ(tree->childAt(inside.x(), inside.y())->text(QAccessible::Name), "A1");
}

// Keys move the focus for a screen reader to read, and change no state.
TEST_F(CheckBoxTreeInput, TheKeyboardMovesTheFocusAssistiveTechnologyReadsAndChangesNoState) {
  t.Load("1 1 1 1 1 1");
  t.tree.setFocus();
  t.tree.setCurrentItem(t.A1);
  QTest::keyClick(&t.tree, Qt::Key_Down);
  QTest::keyClick(&t.tree, Qt::Key_Space);
  QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(&t.tree)->focusChild();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->text(QAccessible::Name), "A2");
  // Down moved the focus from A1 to A2, and Space left its box clear: still checkable, not
  // checked.
  EXPECT_EQ(Seen(focused), (AccessibleState{true, false, false}));
}

}  // namespace
