#pragma once
// Answers the next modal dialog or message box from the test: a timer waits
// for it to come up, lets the test look at it and act on it.

#include <QString>
#include <functional>

class QWidget;

namespace testing_app {

// Runs `act` on the next modal widget that shows (polling every few ms, for
// at most `timeoutMs`). Call before the action that opens the dialog.
void AnswerNextModal(std::function<void(QWidget*)> act, int timeoutMs = 5000);

// Presses the message box button whose text (mnemonics stripped) is
// `buttonText`, after recording the box's caption and text when asked.
void AnswerNextMessageBox(const QString& buttonText, QString* caption = nullptr,
                          QString* text = nullptr, int timeoutMs = 5000);

}  // namespace testing_app
