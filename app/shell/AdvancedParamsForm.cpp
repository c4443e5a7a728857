/*
 * Edits a private copy of the settings in a tabbed dialog and hands it back only on OK. The
 * constructor builds both pages and the button strip, then FormCreate loads settings_ into the
 * controls. OK runs ButtonOkClick, which reads the controls back into settings_, and then accepts.
 * ShowAdvancedParams closes the circle: it starts from CurrentSettings and stores Edited() through
 * SetCurrentSettings. A setting has to appear in both FormCreate and ButtonOkClick; missing from
 * the first it is not shown, missing from the second its edits are lost.
 */
#include "app/shell/AdvancedParamsForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <utility>

#include "app/shell/BrowseDirectoryDlg.h"
#include "app/shell/HelpTexts.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/PlacedControls.h"
#include "app/shell/SpinEdit.h"
#include "settings/settings.h"

namespace app {

namespace {

// The tabs and the button strip share this height: the tabs get 349 - 38 = 311 pixels, and the
// strip starts at 311 and fills the rest.
constexpr int kClientWidth = 492;
constexpr int kClientHeight = 349;
constexpr int kPanelHeight = 38;
constexpr int kMaxSectors = 10000;

// The argument's type picks the direction: std::string to QString for loading, QString to
// std::string for saving. Both go through UTF-8, so folder names outside ASCII survive the round
// trip.
QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Text(const QString& text) { return text.toStdString(); }

}  // namespace

TAdvancedParamsForm::TAdvancedParamsForm(QWidget* parent) : TAdvancedParamsForm(CurrentSettings(), parent) {}

// Takes the settings by value and moves them into settings_, so edits here cannot reach the
// caller's object.
TAdvancedParamsForm::TAdvancedParamsForm(Settings settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      settings_(std::move(settings)) {
  setObjectName("AdvancedParamsForm");
  setWindowTitle(advanced_texts::kCaption);
  setFixedSize(kClientWidth, kClientHeight);
  // Has to exist before the two page functions run, since each adds its page to it.
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setGeometry(0, 0, kClientWidth, kClientHeight - kPanelHeight);
  createFoldersPage();
  createDriveAccessPage();
  createButtonPanel();
  PageControl->setCurrentIndex(0);
  BindHelpKey(this, [] { return std::string(help_texts::kAdvancedParametersPage); });
  // Comes last because it writes to controls on both pages.
  FormCreate();
}

void TAdvancedParamsForm::createFoldersPage() {
  // Created without a parent; addTab takes the page over, and the page in turn owns the controls
  // created on it.
  auto* page = new QWidget;
  page->setObjectName("TabSheet1");
  PageControl->addTab(page, advanced_texts::kFoldersPage);

  QLabel* folderLabel = AddLabel(page, "Label1", advanced_texts::kTargetFolder, 8, 16);
  EditDestinationFolder = new QLineEdit(page);
  EditDestinationFolder->setObjectName("EditDestinationFolder");
  EditDestinationFolder->setGeometry(24, 40, 281, 21);
  // Ties the label to the field, so that accessibility tools can read the label's text as the
  // field's name.
  folderLabel->setBuddy(EditDestinationFolder);
  ButtonBrowse = PlaceButton(page, "ButtonBrowse", advanced_texts::kBrowse, 313, 40, 64, 21);
  connect(ButtonBrowse, &QPushButton::clicked, this, &TAdvancedParamsForm::ButtonBrowseClick);

  QLabel* prefixLabel = AddLabel(page, "Label2", advanced_texts::kPrefix, 8, 80);
  EditFilenamePrefix = new QLineEdit(page);
  EditFilenamePrefix->setObjectName("EditFilenamePrefix");
  EditFilenamePrefix->setGeometry(24, 96, 89, 21);
  prefixLabel->setBuddy(EditFilenamePrefix);

  CheckBoxTrimFiles = new QCheckBox(advanced_texts::kTrimFiles, page);
  CheckBoxTrimFiles->setObjectName("CheckBoxTrimFiles");
  CheckBoxTrimFiles->setGeometry(24, 136, 297, 17);

  CheckBoxWriteReport = new QCheckBox(advanced_texts::kWriteReport, page);
  CheckBoxWriteReport->setObjectName("CheckBoxWriteReport");
  CheckBoxWriteReport->setGeometry(24, 160, 297, 17);
  CheckBoxOriginalNames = new QCheckBox(advanced_texts::kOriginalNames, page);
  CheckBoxOriginalNames->setObjectName("CheckBoxOriginalNames");
  CheckBoxOriginalNames->setGeometry(24, 184, 369, 17);
}

void TAdvancedParamsForm::createDriveAccessPage() {
  auto* page = new QWidget;
  page->setObjectName("TabSheet2");
  PageControl->addTab(page, advanced_texts::kDriveAccessPage);

  AddLabel(page, "Label3", advanced_texts::kDriveAccess, 8, 16);
  QLabel* retryLabel = AddLabel(page, "Label4", advanced_texts::kRetries, 24, 48);
  EditRetryCount = new TSpinEdit(page);
  EditRetryCount->setObjectName("EditRetryCount");
  EditRetryCount->setGeometry(224, 40, 65, 22);
  retryLabel->setBuddy(EditRetryCount);
  AddLabel(page, "Label5", advanced_texts::kRetriesHint, 40, 64);

  QLabel* sectorsLabel = AddLabel(page, "Label6", advanced_texts::kSectors, 24, 96);
  EditSectorsToRead = new TSpinEdit(page);
  EditSectorsToRead->setObjectName("EditSectorsToRead");
  // The range is 1 to 10000, so a read of zero sectors cannot be asked for. It is set here, before
  // FormCreate puts the stored value in.
  EditSectorsToRead->SetBounds(1, kMaxSectors);
  EditSectorsToRead->setGeometry(224, 87, 65, 22);
  sectorsLabel->setBuddy(EditSectorsToRead);
  AddLabel(page, "Label7", advanced_texts::kSectorsHint, 48, 112);

  PlaceBevel(page, "Bevel1", 11, 152, 465, 2);

  CheckBoxAdvancedMode = new QCheckBox(advanced_texts::kAdvancedMode, page);
  CheckBoxAdvancedMode->setObjectName("CheckBoxAdvancedMode");
  CheckBoxAdvancedMode->setGeometry(24, 176, 225, 17);
  AddWrappedLabel(page, "Label8", advanced_texts::kAdvancedModeHint, 48, 192, 257, 33);

  CheckBoxFreeSpaceOnly = new QCheckBox(advanced_texts::kFreeSpaceOnly, page);
  CheckBoxFreeSpaceOnly->setObjectName("CheckBoxFreeSpaceOnly");
  CheckBoxFreeSpaceOnly->setGeometry(24, 240, 369, 17);
}

void TAdvancedParamsForm::createButtonPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName("PanelBottom");
  panel->setGeometry(0, kClientHeight - kPanelHeight, kClientWidth, kPanelHeight);
  QPushButton* ok = PlaceButton(panel, "ButtonOk", "&OK", 128, 8, 75, 23);
  // Enter presses OK from the edit fields too.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] {
    // The controls are read before accept(), so whoever reacts to the accepted result finds
    // Edited() complete. ButtonOkClick alone does not close the dialog.
    ButtonOkClick();
    accept();
  });
  QPushButton* cancel = PlaceButton(panel, "ButtonCancel", "&Cancel", 212, 8, 75, 23);
  // Goes straight to reject() without reading the controls, so settings_ keeps the values it was
  // created with.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QPushButton* help = PlaceButton(panel, "ButtonHelp", "&Help", 304, 8, 75, 23);
  connect(help, &QPushButton::clicked, this, &TAdvancedParamsForm::ButtonHelpClick);
}

// Copies settings_ into the controls, one line per setting, in the order the controls stand on the
// pages. ButtonOkClick lists the same settings in the same order, which makes a missing one easy
// to spot.
void TAdvancedParamsForm::FormCreate() {
  EditDestinationFolder->setText(Text(settings_.RecoveryTargetFolder));
  EditFilenamePrefix->setText(Text(settings_.RecoveryFilenamePrefix));
  CheckBoxTrimFiles->setChecked(settings_.RecoveryTrimFiles);
  CheckBoxWriteReport->setChecked(settings_.RecoveryWriteReport);
  CheckBoxOriginalNames->setChecked(settings_.RecoveryOriginalNames);
  EditRetryCount->SetValue(settings_.RecoveryRetryCount);
  EditSectorsToRead->SetValue(settings_.RecoverySectorsToRead);
  CheckBoxAdvancedMode->setChecked(settings_.RecoveryAdvancedMode);
  CheckBoxFreeSpaceOnly->setChecked(settings_.RecoveryFreeSpaceOnly);
}

// The reverse of FormCreate. Texts are taken as typed, so an emptied folder or prefix is stored as
// an empty string. Only settings_ changes here; the program's settings wait for
// ShowAdvancedParams.
void TAdvancedParamsForm::ButtonOkClick() {
  settings_.RecoveryTargetFolder = Text(EditDestinationFolder->text());
  settings_.RecoveryFilenamePrefix = Text(EditFilenamePrefix->text());
  settings_.RecoveryTrimFiles = CheckBoxTrimFiles->isChecked();
  settings_.RecoveryWriteReport = CheckBoxWriteReport->isChecked();
  settings_.RecoveryOriginalNames = CheckBoxOriginalNames->isChecked();
  settings_.RecoveryRetryCount = EditRetryCount->Value();
  settings_.RecoverySectorsToRead = EditSectorsToRead->Value();
  settings_.RecoveryAdvancedMode = CheckBoxAdvancedMode->isChecked();
  settings_.RecoveryFreeSpaceOnly = CheckBoxFreeSpaceOnly->isChecked();
}

// Changes only the edit field, so a picked folder still needs OK to count, and cancelling the
// picker leaves the typed text alone. A confirmed "/data/out" arrives as "/data/out/", because the
// picker adds the trailing slash.
void TAdvancedParamsForm::ButtonBrowseClick() {
  TBrowseDirectoryDlg picker;
  // With an empty field the picker gets no starting folder and opens at the file dialog's own
  // default.
  if (!EditDestinationFolder->text().isEmpty()) picker.SetSelection(EditDestinationFolder->text());
  if (picker.Execute(this)) EditDestinationFolder->setText(picker.Selection());
}

void TAdvancedParamsForm::ButtonHelpClick() { ShowHelpPage(help_texts::kAdvancedParametersPage); }

bool ShowAdvancedParams(QWidget* mainWindow) {
  TAdvancedParamsForm dialog(CurrentSettings(), mainWindow);
  // Cancel, Esc and the close box all end here, before the program's settings are touched.
  if (dialog.exec() != QDialog::Accepted) return false;
  SetCurrentSettings(dialog.Edited());
  return true;
}

}  // namespace app
