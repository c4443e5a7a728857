#pragma once
// Controls put at fixed places, as the windows are laid out: left and top in
// pixels within the parent, the component name as objectName.

#include <QString>

class QLabel;
class QWidget;

namespace app {

// A label that sizes itself to its text.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int left, int top);

// A fixed-size label whose text wraps onto further lines from the top.
QLabel* AddWrappedLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width,
                        int height);

}  // namespace app
