#pragma once
// The palettes the windows are looked at in: the style's own light palette
// and a dark desktop palette that keeps Qt's default link colour, as many do.
// With SALVIX_TEST_PALETTE=dark every window of a test program is shown in
// the dark one (for pictures taken with SALVIX_GRAB_DIR).

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <cstdlib>
#include <cstring>

namespace testing_app {

inline QPalette LightPalette() { return QApplication::style()->standardPalette(); }

inline QPalette DarkPalette() {
  QPalette dark(QColor("#353535"), QColor("#2b2b2b"));
  dark.setColor(QPalette::WindowText, QColor("#e6e6e6"));
  dark.setColor(QPalette::Text, QColor("#e6e6e6"));
  dark.setColor(QPalette::ButtonText, QColor("#e6e6e6"));
  dark.setColor(QPalette::Base, QColor("#1e1e1e"));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor("#6a6a6a"));
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#6a6a6a"));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#6a6a6a"));
  dark.setColor(QPalette::Link, QColor("#0000ff"));
  return dark;
}

// Applies the palette SALVIX_TEST_PALETTE names, if it names "dark".
inline void UsePaletteAskedFor() {
  const char* asked = std::getenv("SALVIX_TEST_PALETTE");
  if (asked != nullptr && std::strcmp(asked, "dark") == 0) QApplication::setPalette(DarkPalette());
}

}  // namespace testing_app
