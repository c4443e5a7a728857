#pragma once
// The Advanced Parameters dialog: the recovery settings on two pages. It edits
// a copy of the settings: shown in its controls when created, taken back from
// them when OK is pressed; Cancel, Esc and the close box change nothing.

#include <QDialog>

#include "settings/settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace app {

class TSpinEdit;

class TAdvancedParamsForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAdvancedParamsForm(Settings settings, QWidget* parent = nullptr);
  // On a copy of the program's settings.
  explicit TAdvancedParamsForm(QWidget* parent = nullptr);

  // The copy, with the controls' values once OK was pressed.
  const Settings& Edited() const { return settings_; }

  void ButtonOkClick();
  void ButtonBrowseClick();
  void ButtonHelpClick();

 private:
  // Each page is built top-down; a control added below the last one of a page
  // goes at the end of its create function and of FormCreate/ButtonOkClick.
  void createFoldersPage();
  void createDriveAccessPage();
  void createButtonPanel();
  void FormCreate();

  QTabWidget* PageControl = nullptr;
  QLineEdit* EditDestinationFolder = nullptr;
  QPushButton* ButtonBrowse = nullptr;
  QLineEdit* EditFilenamePrefix = nullptr;
  QCheckBox* CheckBoxTrimFiles = nullptr;
  QCheckBox* CheckBoxWriteReport = nullptr;
  QCheckBox* CheckBoxOriginalNames = nullptr;
  TSpinEdit* EditRetryCount = nullptr;
  TSpinEdit* EditSectorsToRead = nullptr;
  QCheckBox* CheckBoxAdvancedMode = nullptr;
  QCheckBox* CheckBoxFreeSpaceOnly = nullptr;

  Settings settings_;
};

// Creates the Advanced Parameters dialog centred on `mainWindow` on a copy of
// the program's settings, shows it modally and frees it. Closed with OK, the
// edited copy becomes the program's settings; answers whether it did.
bool ShowAdvancedParams(QWidget* mainWindow);

namespace advanced_texts {
inline constexpr const char* kCaption = "Advanced Parameters";
inline constexpr const char* kFoldersPage = "Folders and Naming";
inline constexpr const char* kDriveAccessPage = "Drive Access";
inline constexpr const char* kTargetFolder = "Specify a target folder where the recovered files will be saved:";
inline constexpr const char* kBrowse = "Browse...";
inline constexpr const char* kPrefix = "File name prefix for recovered files:";
inline constexpr const char* kTrimFiles = "Cut each recovered file where its format ends";
inline constexpr const char* kWriteReport = "Write a report of the recovered files";
inline constexpr const char* kOriginalNames = "Name recovered files after the deleted files they were";
inline constexpr const char* kDriveAccess = "Drive access settings:";
inline constexpr const char* kRetries = "Number of retry aptempts:";
inline constexpr const char* kRetriesHint = "Increase if your medium is physically damaged. ";
inline constexpr const char* kSectors = "Number of sectors to read at once:";
inline constexpr const char* kSectorsHint = "Increase this number for better performance.";
inline constexpr const char* kAdvancedMode = "Advanced mode";
inline constexpr const char* kAdvancedModeHint =
    "Allow editing of internal recovery script. Use this option if you know binary file format you wish to "
    "rescue. ";
inline constexpr const char* kFreeSpaceOnly = "Search only the free space of the file system";
}  // namespace advanced_texts

}  // namespace app
