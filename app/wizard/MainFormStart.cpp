// The Start page: the drive list, the target folder and the Advanced
// Parameters button; on Linux also "Open Image..." and a tooltip per drive.
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "app/shell/ReadableColour.h"
#include "app/wizard/DriveReadiness.h"
#include "app/wizard/MainForm.h"
#include "app/shell/PlacedControls.h"
#include "drives/DriveRowTexts.h"
#include "drives/IORoutines.h"
#include "platform/DriveSources.h"
#include "platform/Kernel.h"

namespace app {
namespace {

// One column of the drive list. The alignment is the horizontal part only; the vertical part is
// added where it is applied.
struct TDriveColumn {
  const char* caption;
  int width;
  Qt::Alignment alignment;
};

// The position here is the column index, and FillDrivesList lists its cells in the same order. A
// column added here needs a cell there or it stays blank, while a cell without a column would
// index past this array. The widths add up to 400 of the list's 425 pixels.
constexpr TDriveColumn DriveColumns[] = {
    {"Drive", 90, Qt::AlignLeft},
    {"Type", 70, Qt::AlignLeft},
    {"Total Space", 100, Qt::AlignRight},
    {"S/N", 70, Qt::AlignLeft},
    {"Status", 70, Qt::AlignLeft},
};

// Each row keeps its drive's letter as data: the caption is what a person
// reads, not what the program goes by.
constexpr int DriveLetterRole = Qt::UserRole;

// A row without a letter gives '?', the value StartListViewDrivesClick also uses for "no drive",
// so it fails the A to Z test there.
char RowLetter(const QTreeWidgetItem& row) {
  const QString letter = row.data(0, DriveLetterRole).toString();
  return letter.isEmpty() ? '?' : letter.at(0).toLatin1();
}

// Restores the cursor and the list's redrawing however the fill ends.
class TFillGuard {
 public:
  // Override cursors stack, so this push needs exactly the one pop in the destructor. The list
  // must outlive the guard.
  explicit TFillGuard(QTreeWidget* list) : list_(list) {
    list_->setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // A copy would pop the cursor a second time and could remove an override that someone else set.
  TFillGuard(const TFillGuard&) = delete;
  TFillGuard& operator=(const TFillGuard&) = delete;
  ~TFillGuard() {
    QApplication::restoreOverrideCursor();
    list_->setUpdatesEnabled(true);
  }

 private:
  QTreeWidget* list_;
};

// What stands behind the letter, and why it cannot be scanned when it cannot.
QString DriveToolTip(char letter, const TDriveReadiness& readiness) {
  QStringList lines;
  // Without drive sources the tip simply has no description line.
  if (platform::DriveSources* sources = platform::CurrentDriveSources()) {
    lines << QString::fromStdString(sources->DescribeSource(letter));
  }
  if (!readiness.Ready) lines << readiness.Reason;
  lines << readiness.Note;
  // Empty parts would show as blank lines. When all parts are empty the join is empty too, and
  // FillDrivesList then sets no tip.
  lines.removeAll(QString());
  return lines.join('\n');
}

}  // namespace

// The leading :: reaches the global two-argument function; without it, lookup would stop at this
// one-argument function in app.
QString FormatDriveSize(std::int64_t size) {
  return QString::fromStdString(::FormatDriveSize(size, QLocale().groupSeparator().toStdString()));
}

// Creates the page's controls at fixed positions, then connects them. It has to run before
// FillDrivesList or SelectDriveRow, which use the list without a null check.
void TMainForm::BuildStartPage(QWidget* page) {
  QLabel* drivesCaption = AddLabel(page, "StartLabel1",
                           "Select the drive letter of your card reader, digital device or hard drive:", 8, 16);
  StartButtonRescan = PlaceButton(page, "StartButtonRescan", "Rescan", 376, 13, 57, 21);

  StartListViewDrives = new QTreeWidget(page);
  StartListViewDrives->setObjectName("StartListViewDrives");
  // The right edge is 433 (8 + 425), shared with Rescan (376 + 57), the folder field (24 + 409)
  // and Advanced Parameters (288 + 145). A change of width here breaks that line unless the others
  // follow.
  StartListViewDrives->setGeometry(8, 40, 425, 113);
  StartListViewDrives->setAccessibleName("Drives");
  StartListViewDrives->setRootIsDecorated(false);
  StartListViewDrives->setItemsExpandable(false);
  StartListViewDrives->setUniformRowHeights(true);
  StartListViewDrives->setSelectionBehavior(QAbstractItemView::SelectRows);
  StartListViewDrives->setSelectionMode(QAbstractItemView::SingleSelection);
  StartListViewDrives->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Under this policy the list emits customContextMenuRequested, which the connection to
  // ShowDriveListMenu depends on.
  StartListViewDrives->setContextMenuPolicy(Qt::CustomContextMenu);
  StartListViewDrives->header()->setSectionsClickable(false);
  StartListViewDrives->header()->setSectionsMovable(false);
  StartListViewDrives->header()->setStretchLastSection(false);
  StartListViewDrives->setColumnCount(std::size(DriveColumns));
  auto* headerItem = new QTreeWidgetItem;
  for (int column = 0; column < static_cast<int>(std::size(DriveColumns)); ++column) {
    headerItem->setText(column, DriveColumns[column].caption);
    // The call replaces the whole alignment, so the vertical part has to be given along with the
    // horizontal one.
    headerItem->setTextAlignment(column, DriveColumns[column].alignment | Qt::AlignVCenter);
  }
  StartListViewDrives->setHeaderItem(headerItem);
  for (int column = 0; column < static_cast<int>(std::size(DriveColumns)); ++column) {
    StartListViewDrives->setColumnWidth(column, DriveColumns[column].width);
  }
  // The selection stays visible while the list has no focus.
  QPalette palette = StartListViewDrives->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  StartListViewDrives->setPalette(palette);
  // A scroll area receives its mouse events on the viewport, so a filter on the list itself would
  // miss them.
  StartListViewDrives->viewport()->installEventFilter(this);
  // The caption has no mnemonic, so the buddy gives no shortcut; it ties the caption to the list
  // for accessibility.
  drivesCaption->setBuddy(StartListViewDrives);

  QLabel* folderCaption = AddLabel(page, "StartLabel2", "Save the recovered files to this folder:", 8, 168);
  StartEditDestinationFolderView = new QLineEdit(page);
  StartEditDestinationFolderView->setObjectName("StartEditDestinationFolderView");
  StartEditDestinationFolderView->setGeometry(24, 184, 409, 14);
  StartEditDestinationFolderView->setReadOnly(true);
  StartEditDestinationFolderView->setFrame(false);
  // A read-only line edit still accepts focus by default; this keeps it out of the Tab chain set
  // below.
  StartEditDestinationFolderView->setFocusPolicy(Qt::NoFocus);
  StartEditDestinationFolderView->setTextMargins(0, 0, 0, 0);
  QPalette folderPalette = StartEditDestinationFolderView->palette();
  // Painting the field in the button colour, with no frame, makes it look like text on the page.
  folderPalette.setColor(QPalette::Base, folderPalette.color(QPalette::Button));
  // Dimmed as the palette dims disabled text, but still readable.
  folderPalette.setColor(QPalette::Text, ReadableOn(folderPalette.color(QPalette::Disabled, QPalette::Text),
                                                    folderPalette.color(QPalette::Button)));
  StartEditDestinationFolderView->setPalette(folderPalette);
  folderCaption->setBuddy(StartEditDestinationFolderView);

  StartButtonOpenImage = PlaceButton(page, "StartButtonOpenImage", "Open Image...", 176, 200, 104, 23);
  StartButtonOpenImage->setToolTip("Add a disk image file to the list as a drive for this run");
  StartButtonAdvParams = PlaceButton(page, "StartButtonAdvParams", "Advanced Parameters...", 288, 200, 145, 23);
  AddLabel(page, "StartLabel3", "Click Next to continue...", 8, 240);

  // Each call places its second widget after its first, so the pairs must stay in chain order.
  QWidget::setTabOrder(StartButtonRescan, StartListViewDrives);
  QWidget::setTabOrder(StartListViewDrives, StartButtonOpenImage);
  QWidget::setTabOrder(StartButtonOpenImage, StartButtonAdvParams);

  connect(StartButtonRescan, &QPushButton::clicked, this, &TMainForm::StartButtonRescanClick);
  connect(StartButtonOpenImage, &QPushButton::clicked, this, &TMainForm::StartButtonOpenImageClick);
  connect(StartButtonAdvParams, &QPushButton::clicked, this, &TMainForm::StartButtonAdvParamsClick);
  connect(StartListViewDrives, &QWidget::customContextMenuRequested, this, &TMainForm::ShowDriveListMenu);
  // The highlight a person moves with the keyboard chooses the drive, as a
  // click on that row does: the scan never reads a drive other than the one
  // highlighted.
  connect(StartListViewDrives, &QTreeWidget::currentItemChanged, this, &TMainForm::StartListViewDrivesClick);
}

// Rebuilds every row from the current drive letters. Signals are blocked meanwhile, so state_ and
// the wizard's buttons keep their values; a caller that wants a new choice must make it
// afterwards, as SelectDriveRow does.
void TMainForm::FillDrivesList() {
  // A fill leaves the choice as it was, although the focused row goes.
  const QSignalBlocker keepChoice(StartListViewDrives);
  TFillGuard guard(StartListViewDrives);
  StartListViewDrives->clear();
  const std::string separator = QLocale().groupSeparator().toStdString();
  // Bit 0 stands for A, bit 1 for B and so on: a mask of 12 (binary 1100) gives rows for C and D
  // only.
  const platform::DWORD mask = platform::CurrentKernel().GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((mask & (platform::DWORD{1} << i)) == 0) continue;
    const char letter = static_cast<char>('A' + i);
    TViewDriveParams params;
    // Comes before the readiness test, which needs the MediaPresent value filled in here.
    GetViewDriveParams(letter, params);
    const TDriveRowTexts texts = DriveRowTexts(params, separator);
    // The same test as the Progress page's drive line.
    TDiskGeometry geometry;
    const TDriveReadiness readiness = DriveReadiness(letter, params.MediaPresent, geometry);
    // Constructing the item with the list as parent appends it and hands over ownership, so the
    // rows stand in letter order.
    auto* item = new QTreeWidgetItem(StartListViewDrives);
    item->setData(0, DriveLetterRole, QChar(letter));
    const std::string cells[] = {texts.Caption, texts.TypeName, texts.TotalSpace, texts.SerialNumber,
                                 readiness.Status.toStdString()};
    const QString tip = DriveToolTip(letter, readiness);
    for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
      item->setText(column, QString::fromStdString(cells[column]));
      item->setTextAlignment(column, DriveColumns[column].alignment | Qt::AlignVCenter);
      // Tips belong to single cells, so each column gets the same one.
      if (!tip.isEmpty()) item->setToolTip(column, tip);
    }
  }
  // The rows are new: none is focused or selected until the next click.
  StartListViewDrives->setCurrentItem(nullptr);
  StartListViewDrives->clearSelection();
}

void TMainForm::StartButtonRescanClick() { FillDrivesList(); }

// Turns the focused row into the chosen drive and sets the buttons to match. A row for C stores
// 'C' and its drive number and enables the second button; an empty list stores '?' and 0 and
// disables it. It also runs by direct call, because no signal comes when the current row does not
// change.
void TMainForm::StartListViewDrivesClick() {
  state_.SelectedDriveLetter = '?';
  state_.SelectedDrive = 0;
  // The focused row counts, not the selected one.
  if (StartListViewDrives != nullptr) {
    if (const QTreeWidgetItem* focused = StartListViewDrives->currentItem()) {
      state_.SelectedDriveLetter = RowLetter(*focused);
    }
  }
  const char letter = state_.SelectedDriveLetter;
  // Rejects '?' and anything else outside the capital letters before DriveNumber sees it.
  if (letter >= 'A' && letter <= 'Z') {
    state_.SelectedDrive = DriveNumber(letter);
    SetWizardButtons(false, true, true);
  } else {
    state_.SelectedDrive = 0;
    SetWizardButtons(false, false, true);
  }
}

// Gives the list the focus and moves the choice to the first row, even if another row was chosen
// before. It does not fill the list.
void TMainForm::TabSheetStartShow() {
  if (StartListViewDrives == nullptr) return;
  StartListViewDrives->setFocus();
  if (QTreeWidgetItem* first = StartListViewDrives->topLevelItem(0)) {
    StartListViewDrives->setCurrentItem(first);
  }
  // Needed when the list is empty or its first row was already current: neither case emits
  // currentItemChanged, yet the buttons must be set.
  StartListViewDrivesClick();
}

// Makes the row with this letter current. If no row has it, the current row stays as it was; right
// after a fill that is none, so the choice becomes '?'.
void TMainForm::SelectDriveRow(char letter) {
  for (int row = 0; row < StartListViewDrives->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = StartListViewDrives->topLevelItem(row);
    if (RowLetter(*item) == letter) {
      StartListViewDrives->setCurrentItem(item);
      StartListViewDrives->scrollToItem(item);
      break;
    }
  }
  StartListViewDrivesClick();
}

void TMainForm::StartButtonOpenImageClick() {
  QFileDialog dialog(this, "Open Disk Image");
  dialog.setObjectName("OpenImageDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"Disk images (*.img *.ima *.iso *.bin *.dd *.raw)", "All files (*)"});
  // The second test guards constFirst, which must not be called on an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  OpenImage(dialog.selectedFiles().constFirst());
}

// Maps the image to a drive letter, then rebuilds the list and chooses the new row. On failure the
// list and the choice stay untouched.
void TMainForm::OpenImage(const QString& path) {
  platform::DriveSources* sources = platform::CurrentDriveSources();
  // This text is shown when there are no drive sources; otherwise MapSource receives a pointer to
  // it for its own message.
  std::string error = "this system's drive letters are its own; disk images cannot be added to them";
  const std::optional<char> letter =
      sources != nullptr ? sources->MapSource(path.toStdString(), 0, &error) : std::nullopt;
  if (!letter) {
    QMessageBox::warning(this, "Open Image", "Cannot open " + path + " as a drive:\n" + QString::fromStdString(error));
    return;
  }
  // The fill must come first, as SelectDriveRow searches only the rows already in the list.
  FillDrivesList();
  SelectDriveRow(*letter);
}

// The position is not tested against a row, so the menu also opens over the empty part of the
// list.
void TMainForm::ShowDriveListMenu(const QPoint& at) {
  QMenu menu(this);
  menu.setObjectName("StartListViewDrivesMenu");
  menu.addAction("Open Image...", this, &TMainForm::StartButtonOpenImageClick);
  // The point is relative to the viewport, which starts below the header; mapping it from the list
  // would open the menu too high.
  menu.exec(StartListViewDrives->viewport()->mapToGlobal(at));
}

}  // namespace app
