#pragma once
// Controls put at fixed places, as the windows and the wizard's pages are laid
// out: left and top in pixels within the parent, the component name as
// objectName. Every window places its labels, buttons and lines through here.

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace app {

// A label that sizes itself to its text.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int left, int top);

// A fixed-size label whose text wraps onto further lines from the top.
QLabel* AddWrappedLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                        int height);

// A button that is never the default one: Enter does not press it by itself.
QPushButton* PlaceButton(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                         int height);

// A sunken line, horizontal when wider than high.
QFrame* PlaceBevel(QWidget* parent, const char* name, int left, int top, int width, int height);

// Makes a label's text bold.
void SetBold(QLabel* label);

}  // namespace app
