// The Finish page: the number of recovered files, the target folder in the
// file manager and the feedback page.
#include <QLabel>
#include <QPushButton>

#include "app/shell/Branding.h"
#include "app/shell/ShellUtils.h"
#include "app/wizard/FolderByHand.h"
#include "app/wizard/MainForm.h"
#include "app/shell/PlacedControls.h"
#include "settings/settings.h"

namespace app {

void TMainForm::BuildFinishPage(QWidget* page) {
  AddLabel(page, "FinishLabel1", "You have recovered files:", 8, 16);
  // The "#" stands until CheckState writes state_.FilesFound here and fits the label's width to
  // the number.
  FinishFileCount = AddLabel(page, "FinishLabel2", "#", 144, 16);
  SetBold(FinishFileCount);
  FinishButtonExplore = PlaceButton(page, "FinishButtonExplore", "Explore Recovered Files", 32, 40, 153, 25);
  PlaceBevel(page, "FinishBevel1", 2, 124, 438, 2);
  AddWrappedLabel(page, "FinishLabel4",
                  "We appreciate if you write one-two lines about the files you have recovered. We post this "
                  "information on our web site for others people view.",
                  8, 136, 417, 41);
  FinishButtonFeedback = PlaceButton(page, "FinishButtonFeedback", "Send your feedback to us!", 32, 184, 153, 25);
  // The host name comes from branding, as does the address the button opens, so the sentence needs
  // no edit when they change there.
  AddLabel(page, "FinishLabel5",
             "The button opens the feedback page of " + QString::fromStdString(branding::WebHost()) + ".", 48, 224);

  QWidget::setTabOrder(FinishButtonExplore, FinishButtonFeedback);
  connect(FinishButtonExplore, &QPushButton::clicked, this, &TMainForm::FinishButtonExploreClick);
  connect(FinishButtonFeedback, &QPushButton::clicked, this, &TMainForm::FinishButtonFeedbackClick);
}

// Tries the file manager first and falls back to a message with the path when that call reports
// failure.
void TMainForm::FinishButtonExploreClick() {
  // Read at each click rather than when the page is built, because ScanEnded can replace this
  // setting with the folder the scan used.
  const QString folder = QString::fromStdString(RecoveryTargetFolder);
  if (OpenFolderInFileManager(folder)) return;
  ShowFolderToOpenByHand(this, folder);
}

void TMainForm::FinishButtonFeedbackClick() { ExecuteFile(branding::FeedbackAddress(), ""); }

}  // namespace app
