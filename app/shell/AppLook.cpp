#include "app/shell/AppLook.h"

#include <QApplication>
#include <QFont>

namespace app {

void SetUpApplicationLook() {
  // The windows' places assume a small font of about 13 pixels line height.
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  QApplication::setFont(font);
}

}  // namespace app
