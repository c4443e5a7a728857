#pragma once
// The help window: the table of contents on the left, the page on the right.

#include <QString>
#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit THelpWindow(QWidget* parent = nullptr);

  // Reads the contents of `folder` (ending in "/") and shows its first page.
  void OpenContents(const QString& folder);
  // Shows `page` ("page.html#anchor") of the open folder, or keeps the page
  // shown when the file is missing.
  void OpenPage(const QString& page);
  // The page shown, with "#anchor" when it is shown at one.
  QString CurrentPage() const;

 private:
  void createControls();
  void fillContents();
  void showTopic(QTreeWidgetItem* item);
  void selectTopicOf(const QUrl& url);
  QUrl urlOf(const QString& page) const;

  QString folder_;
  QTreeWidget* contents_ = nullptr;
  QTextBrowser* page_ = nullptr;
};

}  // namespace app
