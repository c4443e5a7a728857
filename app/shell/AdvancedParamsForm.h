#pragma once
// The Advanced Parameters dialog: the recovery settings on two pages. It copies the
// settings variables into its controls when created and back when OK is
// pressed; Cancel, Esc and the close box change nothing.

#include <QDialog>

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
  explicit TAdvancedParamsForm(QWidget* parent = nullptr);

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
  TSpinEdit* EditRetryCount = nullptr;
  TSpinEdit* EditSectorsToRead = nullptr;
  QCheckBox* CheckBoxAdvancedMode = nullptr;
  QCheckBox* CheckBoxFreeSpaceOnly = nullptr;
};

// Creates the Advanced Parameters dialog centred on `mainWindow`, shows it
// modally and frees it. The dialog writes the settings variables itself when
// closed with OK.
void ShowAdvancedParams(QWidget* mainWindow);

namespace advanced_texts {
inline constexpr const char* kCaption = "Advanced Parameters";
inline constexpr const char* kFoldersPage = "Folders and Naming";
inline constexpr const char* kDriveAccessPage = "Drive Access";
inline constexpr const char* kTargetFolder = "Specify a target folder where the recovered files will be saved:";
inline constexpr const char* kBrowse = "Browse...";
inline constexpr const char* kPrefix = "File name prefix for recovered files:";
inline constexpr const char* kTrimFiles = "Cut each recovered file where its format ends";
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
