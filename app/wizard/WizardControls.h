#pragma once
// Buttons and lines placed at fixed spots, as the wizard's pages are laid out
// (labels: app/shell/PlacedControls.h): each gets its component name as
// objectName and its place within the parent.

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace app {

QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                         int height);
// A sunken line, horizontal when wider than high.
QFrame* PlaceBevel(QWidget* parent, const char* name, int x, int y, int width, int height);
// Makes a label's text bold.
void SetBold(QLabel* label);

}  // namespace app
