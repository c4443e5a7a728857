/*
 * Polls with a timer that keeps firing inside the event loop of the dialog it waits for, so the
 * answer is given while the code that opened the dialog is still blocked.
 */
#include "app/ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

namespace testing_app {

void AnswerNextModal(std::function<void(QWidget*)> act, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), clock, timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool shown = modal != nullptr && modal->isVisible();
    if (!shown && clock.elapsed() <= timeoutMs) return;
    // The timer stops before `act` runs, because `act` may spin an event loop itself and would
    // then be called again for the same wait. After a timeout `act` is never called.
    timer->stop();
    timer->deleteLater();
    if (shown) act(modal);
  });
  timer->start();
}

void AnswerNextMessageBox(const QString& buttonText, QString* caption, QString* text,
                          int timeoutMs) {
  AnswerNextModal(
      [buttonText, caption, text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Another kind of modal uses up the wait, and `caption` and `text` keep their old values.
        if (box == nullptr) return;
        if (caption != nullptr) *caption = box->windowTitle();
        if (text != nullptr) *text = box->text();
        for (QAbstractButton* button : box->buttons()) {
          if (button->text().remove('&') == buttonText) {
            button->click();
            return;
          }
        }
      },
      timeoutMs);
}

}  // namespace testing_app
