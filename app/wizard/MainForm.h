#pragma once
// The program's one main window: a four-page wizard.

#include <QWidget>

namespace app {

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
};

}  // namespace app
