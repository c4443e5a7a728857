#pragma once
// Text colours taken from the palette and made readable on their background:
// at least 4.5:1 contrast (the usual bar for body text) in a light palette
// and in a dark one alike.

#include <QColor>

namespace app {

inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours: (L1 + 0.05) / (L2 + 0.05) of their
// relative luminances, the lighter one over the darker; 1 to 21.
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);

// `text` where it already reads on `background`; otherwise `text` moved
// towards black or white, whichever the background contrasts with more,
// just far enough to reach the ratio.
[[nodiscard]] QColor ReadableOn(const QColor& text, const QColor& background, double ratio = kReadableContrast);

}  // namespace app
