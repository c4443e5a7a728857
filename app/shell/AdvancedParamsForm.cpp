#include "app/shell/AdvancedParamsForm.h"

// Placeholder until the dialog lands.
namespace app {
void ShowAdvancedParams(QWidget*) {}
}  // namespace app
