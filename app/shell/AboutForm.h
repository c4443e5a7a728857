#pragma once
// The About box: the product's name, version and description from the version
// strings, the product icon, and links to the maker's web site and e-mail.

#include <QDialog>
#include <string>

class QFrame;
class QLabel;
class QPushButton;

namespace app {

class TLinkLabel;

class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);

  void LabelUrlClick();
  void LabelEmailClick();
  void ButtonHelpClick();

 private:
  void createPanel();
  void createButtons();
  TLinkLabel* createLink(const char* name, const std::string& text, int top, void (TAboutForm::*click)());
  void FormCreate();

  QFrame* PanelMain = nullptr;
  QLabel* IconImageArchive = nullptr;
  QLabel* LabelProgramName = nullptr;
  QLabel* LabelProgramVersion = nullptr;
  QLabel* LabelProgramDescription = nullptr;
  TLinkLabel* LabelUrl = nullptr;
  TLinkLabel* LabelEmail = nullptr;
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonHelp = nullptr;
};

// Creates the About box centred on `mainWindow`, shows it modally and frees it.
void ShowAboutBox(QWidget* mainWindow);

namespace about_texts {
inline constexpr const char* kCaption = "About";
inline constexpr const char* kVersion = "Version: ";
inline constexpr const char* kWeb = "Web:";
inline constexpr const char* kEmail = "E-mail:";
inline constexpr const char* kProtected =
    "This program is protected by copyright law and international treaties.";
}  // namespace about_texts

}  // namespace app
