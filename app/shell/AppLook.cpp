#include "app/shell/AppLook.h"

#include <QApplication>

// Resources of a static library are registered by hand, outside any namespace.
static void RegisterShellResources() { Q_INIT_RESOURCE(shell); }

namespace app {

QFont ApplicationFont() {
  QFont font("DejaVu Sans Condensed");
  font.setPixelSize(10);
  return font;
}

QIcon ProductIcon() { return QIcon(":/SalvixPro.svg"); }

void SetUpApplicationLook() {
  RegisterShellResources();
  QApplication::setFont(ApplicationFont());
  QApplication::setWindowIcon(ProductIcon());
  // A desktop's own icon theme comes first; ours fills in where it has none
  // (the offscreen platform, bare window managers).
  QIcon::setFallbackThemeName(kFallbackIconTheme);
  if (QIcon::themeName().isEmpty()) QIcon::setThemeName(kFallbackIconTheme);
}

}  // namespace app
