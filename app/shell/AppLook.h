#pragma once
// The application-wide look: the font every window's places were measured
// with, and the product icon. The program and the widget tests both use it.

namespace app {

void SetUpApplicationLook();

}  // namespace app
