#pragma once
// Checks a window as a person would read it: every label, button, check box
// and radio button must have room for its whole text, and no two controls
// under one parent may cover each other.

#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

#include "app/QtPrinting.h"

class QWidget;

namespace testing_app {

struct TTextFitProblem {
  QString objectName;  // of the control, or its class when unnamed
  QString text;
  QSize needed;        // what the text takes, with the control's own padding
  QSize available;     // the control's size
};

// Every visible text control below `root` (root included) whose text needs more
// room than the control has. Word-wrapped labels are measured at their width.
std::vector<TTextFitProblem> TextsThatDoNotFit(const QWidget* root);

// Pairs of visible sibling controls (below `root`) that draw over each other
// (a label counts where its text is drawn, other controls all over),
// each as "first / second". Only panels and pages are looked into, not the
// inner parts of a spin box or the stacked pages of a tab widget.
std::vector<QString> OverlappingControls(const QWidget* root);

// One readable line per problem, for the failure message.
QString Describe(const std::vector<TTextFitProblem>& problems);
QString Describe(const std::vector<QString>& overlaps);

}  // namespace testing_app
