/*
 * Builds small windows of labels, buttons and check boxes at fixed pixel positions and passes each
 * window to a text-fit check or an overlap check. The windows are not shown, so the results rest
 * on the geometry and texts set here. Each window lives on the stack and, as their parent, deletes
 * its child widgets when the test ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/TextFit.h"

namespace {

using testing_app::OverlappingControls;
using testing_app::TextsThatDoNotFit;

TEST(TextFit, ReportsEveryControlTooSmallForItsText) {
  QWidget window;
  window.resize(400, 200);
  auto* fits = new QLabel("Fits", &window);
  fits->setGeometry(0, 0, 200, 20);
  auto* narrow = new QLabel("A label far too long for its place", &window);
  narrow->setObjectName("Narrow");
  narrow->setGeometry(0, 30, 40, 20);
  auto* wrapped = new QLabel("Several words that wrap onto more lines than this label is high", &window);
  wrapped->setObjectName("Wrapped");
  wrapped->setWordWrap(true);
  // Word wrap takes away the width problem, so this label fails on height: 14 pixels cannot hold
  // several lines.
  wrapped->setGeometry(0, 60, 80, 14);
  auto* button = new QPushButton("&Much too long a caption", &window);
  button->setObjectName("Button");
  button->setGeometry(0, 80, 60, 23);
  auto* check = new QCheckBox("Advanced mode with a long tail", &window);
  check->setObjectName("Check");
  check->setGeometry(0, 110, 50, 17);
  auto* hidden = new QLabel("Hidden and too long for its place", &window);
  hidden->setGeometry(0, 130, 10, 10);
  // Every child of an unshown window has isVisible() false, so the explicit hide() is what sets
  // this label apart from the four reported ones.
  hidden->hide();

  std::vector<QString> names;
  for (const auto& problem : TextsThatDoNotFit(&window)) names.push_back(problem.objectName);
  EXPECT_THAT(names, testing::UnorderedElementsAre("Narrow", "Wrapped", "Button", "Check"));
}

TEST(TextFit, ControlsWithRoomPass) {
  QWidget window;
  window.resize(400, 200);
  auto* button = new QPushButton("&OK", &window);
  button->setGeometry(0, 0, 75, 23);
  auto* check = new QCheckBox("Advanced mode", &window);
  check->setGeometry(0, 30, 225, 17);
  auto* wrapped = new QLabel("Two short words", &window);
  wrapped->setWordWrap(true);
  wrapped->setGeometry(0, 60, 60, 40);
  EXPECT_THAT(TextsThatDoNotFit(&window), testing::IsEmpty()) << testing_app::Describe(TextsThatDoNotFit(&window)).toStdString();
}

TEST(TextFit, FindsSiblingsThatCoverEachOther) {
  QWidget window;
  window.resize(400, 200);
  auto* first = new QLabel("Version of the program: ", &window);
  first->setObjectName("First");
  first->adjustSize();
  first->move(10, 10);
  auto* second = new QLabel("1.1", &window);
  second->setObjectName("Second");
  // QRect::right() is left + width - 1, so the two labels share six pixel columns, from right() -
  // 5 to right().
  second->setGeometry(first->geometry().right() - 5, 10, 30, 13);
  // A label's rectangle may reach past its text: only the text counts.
  auto* wide = new QLabel("short", &window);
  // Covers x 10 to 209 while its neighbour starts at 150, so the rectangles meet but the short
  // text does not reach that far.
  wide->setGeometry(10, 60, 200, 13);
  auto* beside = new QLabel("beside", &window);
  beside->setGeometry(150, 60, 50, 13);
  auto* apart = new QLabel("apart", &window);
  apart->setGeometry(10, 40, 60, 13);
  EXPECT_THAT(OverlappingControls(&window), testing::ElementsAre("First / Second"));
  // One past right() is the first free column: touching without sharing a pixel is no overlap.
  second->move(first->geometry().right() + 1, 10);
  EXPECT_THAT(OverlappingControls(&window), testing::IsEmpty());
}

}  // namespace
