#pragma once
// Records the next message box (caption, text, icon, number of buttons) and
// presses its OK button.

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>

#include "app/ModalAnswer.h"

namespace testing_app {

struct SeenMessageBox {
  int count = 0;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

inline void RecordNextMessageBoxAndPressOk(SeenMessageBox& seen) {
  AnswerNextModal([&seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return;
    ++seen.count;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
}

}  // namespace testing_app
