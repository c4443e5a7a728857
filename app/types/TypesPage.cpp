#include "app/types/TypesPage.h"

// Placeholder until the page lands.
namespace app {
TTypesPage::TTypesPage(QWidget* parent) : QWidget(parent) { setObjectName("TabSheetTypes"); }
void TTypesPage::ReloadFileFormats() {}
void TTypesPage::TypesCheckBoxShowAdvancedClick() {}
void TTypesPage::SetShowAdvancedVisible(bool) {}
}  // namespace app
