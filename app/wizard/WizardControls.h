#pragma once
// Controls placed at fixed spots, as the wizard's pages are laid out: each
// gets its component name as objectName and its place within the parent.

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace app {

// A label sized to its text at (x, y).
QLabel* PlaceLabel(QWidget* parent, const char* name, const QString& text, int x, int y);
QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                         int height);
// A sunken line, horizontal when wider than high.
QFrame* PlaceBevel(QWidget* parent, const char* name, int x, int y, int width, int height);
// Makes a label's text bold.
void SetBold(QLabel* label);

}  // namespace app
