#pragma once
// The folder picker: a directories-only file dialog, caption "Select Folder".
// The selection it opens with is shown when that folder exists; the folder
// the user confirms comes back with a trailing "/".

#include <QString>

class QWidget;

namespace app {

class TBrowseDirectoryDlg {
 public:
  QString Caption = "Select Folder";
  QString Prompt = "Folder:";

  void SetSelection(const QString& folder) { selection_ = folder; }
  QString Selection() const { return selection_; }
  // Runs the picker modally; true when the user confirmed a folder.
  bool Execute(QWidget* parent);

 private:
  QString selection_;
};

// `folder` with exactly one trailing "/" ("/" stays "/").
QString WithTrailingSeparator(const QString& folder);

}  // namespace app
