/*
 * Checks the look that the running test application already has: its font, its window icon and its
 * fallback icon theme, compared with what the app's look functions and constants give. No test
 * here installs the look, so that must have happened before they run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QWidget>

#include "app/shell/AppLook.h"

namespace {

TEST(AppLook, TheApplicationFontIsTheNarrowTenPixelFace) {
  const QFont font = QApplication::font();
  EXPECT_EQ(font, app::ApplicationFont());
  // Without the face (package fonts-dejavu-extra) the windows' texts do not fit.
  EXPECT_EQ(QFontInfo(font).family(), "DejaVu Sans Condensed");
  EXPECT_EQ(QFontInfo(font).pixelSize(), 10);
  EXPECT_EQ(QFontMetrics(font).height(), 11) << "about the classic dialog font's line height";
}

TEST(AppLook, EveryWindowCarriesTheProductIcon) {
  ASSERT_FALSE(app::ProductIcon().isNull());
  QWidget window;
  // The window sets no icon itself, so it answers the application-wide one.
  const QImage shown = window.windowIcon().pixmap(64, 64).toImage();
  EXPECT_FALSE(shown.isNull());
  EXPECT_EQ(shown, app::ProductIcon().pixmap(64, 64).toImage());
  EXPECT_EQ(app::ProductIcon().pixmap(64, 64).size(), QSize(64, 64));
}

TEST(AppLook, TheFallbackIconThemeFillsInForFileTypes) {
  EXPECT_EQ(QIcon::fallbackThemeName(), app::kFallbackIconTheme);
  for (const char* name : {"image-x-generic", "audio-x-generic", "video-x-generic", "x-office-document",
                           "package-x-generic", "application-x-executable", "unknown"}) {
    EXPECT_FALSE(QIcon::fromTheme(name).isNull()) << name;
  }
}

}  // namespace
