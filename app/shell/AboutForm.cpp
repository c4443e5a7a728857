/*
 * Builds a fixed-size dialog at hard-coded pixel places in two steps. The constructor first
 * creates the panel and buttons, with placeholder texts in the labels; FormCreate then puts in the
 * real name, version and description and reveals the icon. FormCreate writes through pointers that
 * createPanel stores, so it has to run after it. Both links go out through ExecuteFile, while the
 * Help button and F1 end in the help viewer.
 */
#include "app/shell/AboutForm.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/shell/AppLook.h"
#include "app/shell/Branding.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/LinkLabel.h"
#include "app/shell/PlacedControls.h"
#include "app/shell/ShellUtils.h"
#include "platform/VersionStrings.h"

namespace app {

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("AboutForm");
  setWindowTitle(about_texts::kCaption);
  setFixedSize(409, 265);
  createPanel();
  createButtons();
  // The empty page name makes ShowHelpPage stay at the contents, so F1 does just what
  // ButtonHelpClick does.
  BindHelpKey(this, [] { return std::string(); });
  FormCreate();
}

// Takes the click handler as a member pointer, so both links share one way of being built.
// PanelMain is the parent, so it must exist before the first call.
TLinkLabel* TAboutForm::createLink(const char* name, const std::string& text, int top,
                                   void (TAboutForm::*click)()) {
  auto* link = new TLinkLabel(QString::fromStdString(text), PanelMain);
  link->setObjectName(name);
  link->move(56, top);
  // No layout manages this label, so it has to be fitted to its text by hand.
  link->adjustSize();
  connect(link, &TLinkLabel::clicked, this, click);
  return link;
}

void TAboutForm::createPanel() {
  PanelMain = new QFrame(this);
  PanelMain->setObjectName("PanelMain");
  // Lowered outside, raised inside: the etched frame.
  PanelMain->setFrameStyle(QFrame::Box | QFrame::Sunken);
  // Children are placed relative to the panel, not the dialog: the icon at 16,16 lands at 24,24 in
  // the dialog.
  PanelMain->setGeometry(8, 8, 281, 249);

  IconImageArchive = new QLabel(PanelMain);
  IconImageArchive->setObjectName("IconImageArchive");
  IconImageArchive->setAccessibleName("Product icon");
  IconImageArchive->setGeometry(16, 16, 64, 64);
  IconImageArchive->setPixmap(ProductIcon().pixmap(64, 64));
  // Stays hidden even when the dialog is shown, until FormCreate calls show().
  IconImageArchive->hide();

  LabelProgramName = AddLabel(PanelMain, "LabelProgramName", "[title]", 88, 24);
  AddLabel(PanelMain, "LabelVersion", about_texts::kVersion, 88, 40);
  LabelProgramVersion = AddLabel(PanelMain, "LabelProgramVersion", "[version]", 136, 40);
  LabelProgramDescription =
      AddWrappedLabel(PanelMain, "LabelProgramDescription", "[description]", 88, 64, 185, 33);

  AddLabel(PanelMain, "LabelBeforeWeb", about_texts::kWeb, 16, 96);
  LabelUrl = createLink("LabelUrl", branding::WebHost(), 96, &TAboutForm::LabelUrlClick);
  AddLabel(PanelMain, "LabelBeforeEmail", about_texts::kEmail, 16, 112);
  LabelEmail = createLink("LabelEmail", branding::SupportEmail(), 112, &TAboutForm::LabelEmailClick);

  AddWrappedLabel(PanelMain, "LabelCopyright", QString::fromStdString(branding::Copyright()), 16, 136, 213, 26);
  AddWrappedLabel(PanelMain, "LabelProtected", about_texts::kProtected, 16, 168, 201, 26);
}

void TAboutForm::createButtons() {
  ButtonOK = new QPushButton("OK", this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setGeometry(303, 8, 97, 25);
  ButtonOK->setDefault(true);
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);

  ButtonHelp = new QPushButton("Help", this);
  ButtonHelp->setObjectName("ButtonHelp");
  ButtonHelp->setGeometry(303, 232, 97, 25);
  // Otherwise Help would become the default button while it has the focus, and Enter would press
  // it instead of OK.
  ButtonHelp->setAutoDefault(false);
  connect(ButtonHelp, &QPushButton::clicked, this, &TAboutForm::ButtonHelpClick);
}

void TAboutForm::FormCreate() {
  LabelProgramVersion->setText(QString::fromStdString(VersionLine()));
  // Refits the label, which still has its placeholder's size. The description below needs no
  // refit: it wraps inside a fixed 185 by 33 area.
  LabelProgramVersion->adjustSize();
  LabelProgramName->setText(QString::fromStdString(ProductName));
  LabelProgramName->adjustSize();
  LabelProgramDescription->setText(QString::fromStdString(FileDescription));
  IconImageArchive->show();
}

void TAboutForm::LabelUrlClick() { ExecuteFile(branding::WebAddress(), ""); }

void TAboutForm::LabelEmailClick() { ExecuteFile("mailto:" + branding::SupportEmail(), ""); }

void TAboutForm::ButtonHelpClick() { ShowHelpContents(); }

void ShowAboutBox(QWidget* mainWindow) {
  // A local object, so the box is destroyed on return, before its parent could delete it. The
  // result of exec() is dropped because the dialog edits nothing.
  TAboutForm box(mainWindow);
  box.exec();
}

}  // namespace app
