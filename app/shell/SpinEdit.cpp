#include "app/shell/SpinEdit.h"

#include <QLineEdit>
#include <algorithm>
#include <climits>

namespace app {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  SetBounds(0, 0);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void TSpinEdit::SetBounds(int minValue, int maxValue) {
  minValue_ = minValue;
  maxValue_ = maxValue;
  if (minValue == maxValue) {
    setRange(INT_MIN, INT_MAX);
  } else {
    setRange(minValue, maxValue);
  }
}

int TSpinEdit::interpret(const QString& text) const {
  bool ok = false;
  const int number = text.trimmed().toInt(&ok);
  if (!ok) return minValue_;
  if (minValue_ == maxValue_) return number;
  return std::clamp(number, minValue_, maxValue_);
}

int TSpinEdit::Value() const { return interpret(lineEdit()->text()); }

void TSpinEdit::SetValue(int value) {
  setValue(minValue_ == maxValue_ ? value : std::clamp(value, minValue_, maxValue_));
}

// Whatever is typed stays in the field; Value() decides what it means.
QValidator::State TSpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

int TSpinEdit::valueFromText(const QString& text) const { return interpret(text); }

// Plain digits, as typed: no group separators (QSpinBox's own text puts them
// into the lowest integer).
QString TSpinEdit::textFromValue(int value) const { return QString::number(value); }

void TSpinEdit::fixup(QString&) const {}

}  // namespace app
