/*
 * Measures contrast through relative luminance and, when a text colour falls short, tries blends
 * towards black or white until one passes. Colours are converted to RGB before their channels are
 * read.
 */
#include "app/shell/ReadableColour.h"

#include <algorithm>
#include <cmath>

namespace app {
namespace {

double Linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Blend(const QColor& from, const QColor& to, double share) {
  const QColor a = from.toRgb();
  const QColor b = to.toRgb();
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The 0.05 keeps the divisor above zero; white on black gives (1 + 0.05) / (0 + 0.05) = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& text, const QColor& background, double ratio) {
  if (ContrastRatio(text, background) >= ratio) return text;
  const QColor extreme =
      ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
  constexpr int Steps = 50;
  // Each step goes 2% of the way, so step 10 is a share of 0.2. Step 50 would be `extreme` itself,
  // which is returned below even if it misses `ratio`.
  for (int step = 1; step < Steps; ++step) {
    const QColor candidate = Blend(text, extreme, static_cast<double>(step) / Steps);
    if (ContrastRatio(candidate, background) >= ratio) return candidate;
  }
  return extreme;
}

}  // namespace app
