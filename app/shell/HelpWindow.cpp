/*
 * Shows a contents tree beside a page view and keeps the two in step. OpenContents must come
 * first, because it sets folder_, from which urlOf builds every page address. Choosing a topic
 * loads its page through showTopic; a page change, from there or from a link, comes back through
 * selectTopicOf. That one blocks the tree's signals while it moves the selection, which keeps the
 * two handlers from calling each other in circles.
 */
#include "app/shell/HelpWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include "app/shell/HelpContents.h"
#include "app/shell/HelpTexts.h"

namespace app {

namespace {
// Each tree item carries its page name under this role, beside the visible title.
constexpr int kPageRole = Qt::UserRole;
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpWindow");
  setWindowTitle(help_texts::kWindowTitle);
  // Closing only hides the window, so the help viewer can show the same one again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(820, 560);
  createControls();
}

void THelpWindow::createControls() {
  contents_ = new QTreeWidget;
  contents_->setObjectName("HelpContentsTree");
  contents_->setAccessibleName("Contents");
  contents_->setHeaderHidden(true);
  page_ = new QTextBrowser;
  page_->setObjectName("HelpPageView");
  page_->setAccessibleName("Help page");
  page_->setOpenExternalLinks(true);
  // Pages are read at length: a larger face than the dialogs' compact one.
  QFont reading("DejaVu Sans");
  reading.setPixelSize(13);
  page_->setFont(reading);
  auto* splitter = new QSplitter;
  splitter->addWidget(contents_);
  splitter->addWidget(page_);
  splitter->setSizes({230, 590});
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(splitter);
  connect(contents_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { showTopic(item); });
  connect(page_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { selectTopicOf(url); });
}

void THelpWindow::OpenContents(const QString& folder) {
  folder_ = folder;
  page_->setSearchPaths({folder});
  fillContents();
  if (contents_->topLevelItemCount() > 0) {
    // Loads the page as well: the change of current item runs showTopic. Only an empty tree, as
    // when the contents file cannot be opened, needs the first page set directly.
    contents_->setCurrentItem(contents_->topLevelItem(0));
  } else {
    page_->setSource(QUrl::fromLocalFile(folder + help_texts::kFirstPage));
  }
}

void THelpWindow::OpenPage(const QString& page) {
  const QUrl url = urlOf(page);
  // toLocalFile() leaves the anchor out, so only the file itself is checked. If it is missing, the
  // present page stays.
  if (!QFileInfo::exists(url.toLocalFile())) return;
  page_->setSource(url);
}

QString THelpWindow::CurrentPage() const {
  const QUrl source = page_->source();
  return source.hasFragment() ? source.fileName() + "#" + source.fragment() : source.fileName();
}

void THelpWindow::fillContents() {
  contents_->clear();
  QFile file(folder_ + help_texts::kContentsFile);
  if (!file.open(QIODevice::ReadOnly)) return;
  std::vector<QTreeWidgetItem*> parents;
  for (const THelpTopic& topic : ParseHelpContents(file.readAll().toStdString())) {
    // `parents` holds the chain of open items, one per level. Cutting it to the topic's depth
    // leaves just its ancestors: for depths 0, 1, 1 the third topic cuts it to one entry, so it
    // hangs under the first and not under its sibling. The parser's limit on depth means that
    // resize never grows the list with null pointers.
    parents.resize(static_cast<std::size_t>(topic.Depth));
    auto* item = parents.empty() ? new QTreeWidgetItem(contents_) : new QTreeWidgetItem(parents.back());
    item->setText(0, QString::fromStdString(topic.Title));
    item->setData(0, kPageRole, QString::fromStdString(topic.Page));
    parents.push_back(item);
  }
  contents_->expandAll();
}

// "page.html#anchor" in the help folder as a URL.
QUrl THelpWindow::urlOf(const QString& page) const {
  // The anchor is split off first because fromLocalFile would take "#" as part of the file name.
  QUrl url = QUrl::fromLocalFile(folder_ + page.section('#', 0, 0));
  const QString anchor = page.section('#', 1);
  if (!anchor.isEmpty()) url.setFragment(anchor);
  return url;
}

void THelpWindow::showTopic(QTreeWidgetItem* item) {
  // The tree reports null when it has no current item, for example while being cleared.
  if (item == nullptr) return;
  const QString page = item->data(0, kPageRole).toString();
  // A heading without a page leaves the view as it is.
  if (page.isEmpty()) return;
  page_->setSource(urlOf(page));
}

// Keeps the tree on the page that a link inside the pages led to; a topic of
// the same page that is already chosen stays chosen.
void THelpWindow::selectTopicOf(const QUrl& url) {
  const auto pageOf = [this](const QTreeWidgetItem* item) {
    return urlOf(item->data(0, kPageRole).toString()).adjusted(QUrl::RemoveFragment);
  };
  const QUrl page = url.adjusted(QUrl::RemoveFragment);
  // Several topics may share one page, so the current one is kept if the address has no anchor or
  // matches the topic exactly. With "wizard.html#types" current, "wizard.html" changes nothing,
  // but "wizard.html#finish" goes on to the search.
  if (contents_->currentItem() != nullptr && pageOf(contents_->currentItem()) == page &&
      (!url.hasFragment() || urlOf(contents_->currentItem()->data(0, kPageRole).toString()) == url)) {
    return;
  }
  // The topic of the very anchor first, else the page's first topic.
  QTreeWidgetItem* chosen = nullptr;
  for (QTreeWidgetItemIterator it(contents_); *it != nullptr; ++it) {
    if (urlOf((*it)->data(0, kPageRole).toString()) == url) {
      chosen = *it;
      break;
    }
    // Remembers the first topic of the page but keeps looking, as an exact match further down
    // still wins.
    if (chosen == nullptr && pageOf(*it) == page) chosen = *it;
  }
  // A page that no topic names leaves the selection where it was.
  if (chosen == nullptr) return;
  // Without this, the new selection would run showTopic and load the topic's own address. A link
  // to "a.html#x" with only "a.html" in the tree would then lose its anchor.
  const QSignalBlocker quiet(contents_);
  contents_->setCurrentItem(chosen);
}

}  // namespace app
