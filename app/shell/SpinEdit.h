#pragma once
// A spin edit as the dialogs use it: an integer typed or stepped with the
// arrows. With a minimum and maximum that differ, every value is brought to
// the nearer bound; with both 0 it has no bounds. Any text can be typed; text
// that is not an integer counts as the minimum (0 without bounds).

#include <QSpinBox>

namespace app {

class TSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TSpinEdit(QWidget* parent = nullptr);

  void SetBounds(int minValue, int maxValue);  // 0, 0: no bounds
  // The value of the text as it stands now, typed or not.
  int Value() const;
  void SetValue(int value);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  void fixup(QString& input) const override;

 private:
  int interpret(const QString& text) const;
  int minValue_ = 0;
  int maxValue_ = 0;
};

}  // namespace app
