#pragma once
// The File Format Properties dialog, which edits the eight fields of one
// format. Nothing typed is checked: the catalogue takes any value.

#include <QDialog>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace app {

class TSpinEdit;
class TTypingLimit;

class TFormatPropForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFormatPropForm(QWidget* parent = nullptr);

  QLineEdit* EditCategory = nullptr;
  QLineEdit* EditFileFormat = nullptr;
  TSpinEdit* SpinEditOrder = nullptr;
  QLineEdit* EditFileExtension = nullptr;
  QLineEdit* EditDescription = nullptr;
  QLineEdit* EditPrefix = nullptr;
  QCheckBox* CheckBoxSearch = nullptr;
  QPlainTextEdit* MemoRecoverySequence = nullptr;
  QLabel* LabelScriptCheck = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;  // "Button1"

  // The title as the program puts it in: whole, even when longer than the
  // 50 characters that can be typed.
  void SetTitle(const std::string& title);
  // The script with each line break (CR LF, lone CR, lone LF) as a line.
  void SetScript(const std::string& script);
  // The memo's lines joined by CR LF, with no break added at the end.
  [[nodiscard]] std::string Script() const;
  // The spin edit's text as an integer; 0 when it is not one.
  [[nodiscard]] std::int32_t OrderValue() const;

 private:
  void CreateEdits();
  void CreateScript();
  void CreateButtons();
  void SetTabOrder();
  void ShowScriptCheck();

  TTypingLimit* TitleLimit_ = nullptr;  // owned by the title edit
};

// The dialog while an edit runs; null otherwise.
extern TFormatPropForm* FormatPropForm;

// Shows the eight values in the dialog, centred on the active window. True
// when the user closed it with OK; the variables then hold the dialog's
// values, otherwise none of them has changed.
bool EditFormatProperties(std::string& Category, std::string& Title, std::int32_t& Order,
                          std::string& FileExtension, std::string& TypeDescription,
                          std::string& FilePrefix, bool& Search, std::string& ScanBytes);

}  // namespace app
