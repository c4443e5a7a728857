/*
 * Runs the modal dialog that edits one format. EditFormatProperties is the way in: it builds the
 * form, copies the caller's eight values into the controls, runs the dialog and copies the
 * controls back only after OK. The constructor creates the controls in groups and links them into
 * a tab order. While the user types, each change of the script goes through Script, CheckScript
 * and ScriptCheckText to the line under the memo, which informs but does not hold back OK.
 */
#include "app/types/FormatPropForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>
#include <memory>

#include "app/shell/HelpTexts.h"
#include "app/shell/HelpViewer.h"
#include "app/shell/PlacedControls.h"
#include "app/shell/SpinEdit.h"
#include "app/types/TypesTexts.h"
#include "recovery/ScriptCheck.h"

namespace app {

TFormatPropForm* FormatPropForm = nullptr;

// Typing cannot make the text longer than the limit, but a longer text that
// the program put in stays whole, and can still be shortened. The validator
// sees the edit's new text; the length before the edit is remembered here.
class TTypingLimit : public QValidator {
 public:
  TTypingLimit(int limit, QObject* parent) : QValidator(parent), Limit_(limit) {}
  State validate(QString& input, int&) const override {
    // Only growth beyond the limit is refused. With a limit of 50, typing a 51st character is
    // Invalid; a title of 60 put in by the program can be cut to 59, since 59 is not more than the
    // remembered 60.
    return input.size() > Limit_ && input.size() > Previous_ ? Invalid : Acceptable;
  }
  void Remember(qsizetype length) { Previous_ = length; }

 private:
  int Limit_;
  qsizetype Previous_ = 0;
};

namespace texts = types_texts;

namespace {

constexpr int TitleTypingLimit = 50;

// Scripts line up in columns: a fixed-pitch face by name, since the system's
// "fixed" font is proportional on some machines; the hint keeps any other
// type-writer face as the fallback.
QFont ScriptFont() {
  QFont font("DejaVu Sans Mono");
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  // A size in pixels, as the dialog's whole layout is in fixed pixels.
  font.setPixelSize(11);
  return font;
}

QString ScriptCheckText(const TScriptCheck& check) {
  using Problem = TScriptCheck::Problem;
  if (check.Lines == 0) return texts::ScriptEmpty;
  const QString lines = check.Lines == 1 ? QString(texts::OneLine) : QString(texts::ManyLines).arg(check.Lines);
  // The line has room for a short piece of the unreadable number only.
  constexpr int Shown = 12;
  QString text = QString::fromStdString(check.Text);
  // A text of 15 characters shows its first 12 and three dots; one of exactly 12 stays whole.
  if (text.size() > Shown) text = text.left(Shown) + "...";
  QString what;
  // No problem and an empty line have no item to name, so they return at once; the other cases
  // only choose the wording for the shared sentence below.
  switch (check.Found) {
    case Problem::None: return QString(texts::ScriptReads).arg(lines);
    case Problem::EmptyLine: return QString(texts::ScriptEmptyLine).arg(lines, QString::number(check.Line + 1));
    case Problem::BadOffset: what = QString(texts::BadOffset).arg(text); break;
    case Problem::BadValue: what = QString(texts::BadValue).arg(text); break;
    case Problem::NoEquals: what = texts::NoEquals; break;
    case Problem::NoHash: what = texts::NoHash; break;
    case Problem::NoHashLastItem: what = texts::NoHashLast; break;
  }
  // All four parts go in with one call, which fills the markers in a single pass. Chained calls
  // could take a "%1" that came from the script for a marker.
  return QString(texts::ScriptProblem)
      .arg(lines, QString::number(check.Line + 1), QString::number(check.Item + 1), what);
}

}  // namespace

TFormatPropForm::TFormatPropForm(QWidget* parent) : QDialog(parent) {
  setObjectName("FormatPropForm");
  setWindowTitle(texts::DialogCaption);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(418, 399);
  CreateEdits();
  CreateScript();
  CreateButtons();
  // Comes last, because it links controls that the three calls before it have created.
  SetTabOrder();
}

void TFormatPropForm::CreateEdits() {
  const auto labelled = [this](auto* control, const char* name, const char* label, QRect place) {
    control->setObjectName(name);
    control->setGeometry(place);
    auto* caption = new QLabel(label, this);
    // The caption starts at 8 and ends 4 pixels before the control: for a control at 120 it is 108
    // wide and ends at 116.
    caption->setGeometry(8, place.top(), place.left() - 12, place.height());
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Lets a mnemonic in the caption, if it has one, move the focus to the control.
    caption->setBuddy(control);
    return control;
  };
  EditCategory = labelled(new QLineEdit(this), "EditCategory", texts::CategoryLabel, {120, 24, 233, 21});
  EditFileFormat = labelled(new QLineEdit(this), "EditFileFormat", texts::TitleLabel, {120, 50, 65, 21});
  // The edit is the parent and so deletes the limit; setValidator itself takes no ownership.
  TitleLimit_ = new TTypingLimit(TitleTypingLimit, EditFileFormat);
  EditFileFormat->setValidator(TitleLimit_);
  // textChanged arrives after the validator has judged an edit, so validate still sees the length
  // from before that edit.
  connect(EditFileFormat, &QLineEdit::textChanged, this,
          [this](const QString& text) { TitleLimit_->Remember(text.size()); });
  SpinEditOrder = labelled(new TSpinEdit(this), "SpinEditOrder", texts::OrderLabel, {120, 80, 65, 22});
  EditFileExtension =
      labelled(new QLineEdit(this), "EditFileExtension", texts::ExtensionLabel, {120, 112, 65, 21});
  EditDescription =
      labelled(new QLineEdit(this), "EditDescription", texts::DescriptionLabel, {120, 136, 289, 21});
  EditPrefix = labelled(new QLineEdit(this), "EditPrefix", texts::PrefixLabel, {120, 160, 65, 21});
  CheckBoxSearch = new QCheckBox(texts::SearchCheck, this);
  CheckBoxSearch->setObjectName("CheckBoxSearch");
  CheckBoxSearch->setGeometry(120, 184, 185, 17);
}

void TFormatPropForm::CreateScript() {
  QLabel* caption = AddLabel(this, "LabelScript", texts::ScriptLabel, 8, 200);
  MemoRecoverySequence = new QPlainTextEdit(this);
  MemoRecoverySequence->setObjectName("MemoRecoverySequence");
  MemoRecoverySequence->setGeometry(8, 216, 401, 129);
  MemoRecoverySequence->setFont(ScriptFont());
  // Each script line stays on one row, so the line number named by the check can be counted in the
  // memo.
  MemoRecoverySequence->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab moves on to the next control, so it cannot be typed into the script.
  MemoRecoverySequence->setTabChangesFocus(true);
  caption->setBuddy(MemoRecoverySequence);

  LabelScriptCheck = new QLabel(this);
  LabelScriptCheck->setObjectName("LabelScriptCheck");
  LabelScriptCheck->setGeometry(8, 345, 401, 13);
  LabelScriptCheck->setAccessibleName(texts::ScriptLabel);
  // Connected only once the label exists, since the slot writes to it.
  connect(MemoRecoverySequence, &QPlainTextEdit::textChanged, this, &TFormatPropForm::ShowScriptCheck);
  // An untouched memo sends no textChanged, so the first text is set by hand.
  ShowScriptCheck();
}

void TFormatPropForm::CreateButtons() {
  auto* strip = new QWidget(this);
  strip->setObjectName("PanelButtons");
  // The buttons are children of this strip, so their positions count from its corner and not from
  // the dialog's.
  strip->setGeometry(0, 358, 418, 41);
  const auto button = [strip](const char* name, const char* text, int left) {
    auto* b = new QPushButton(text, strip);
    b->setObjectName(name);
    b->setGeometry(left, 10, 89, 23);
    return b;
  };
  OkButton = button("OkButton", texts::OkButton, 112);
  CancelButton = button("CancelButton", texts::CancelButton, 208);
  HelpButton = button("Button1", texts::HelpButton, 320);
  // Enter in one of the line edits presses OK; in the memo it starts a new line.
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpPage(help_texts::kFormatEditorPage); });
  BindHelpKey(this, [] { return std::string(help_texts::kFormatEditorPage); });
}

void TFormatPropForm::SetTabOrder() {
  // The order the Tab key follows. Each call below puts the second control right after the first,
  // so the pairs must run from front to back; 11 controls make 10 calls. A new control needs its
  // place here.
  const QWidget* order[] = {EditCategory,      EditFileFormat, SpinEditOrder,  EditFileExtension,
                            EditDescription,   EditPrefix,     CheckBoxSearch, MemoRecoverySequence,
                            OkButton,          CancelButton,   HelpButton};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
  }
}

void TFormatPropForm::SetTitle(const std::string& title) {
  const QString text = QString::fromStdString(title);
  // Must come before setText: the validator runs during the change, and would judge a title longer
  // than 50 Invalid against the old length.
  TitleLimit_->Remember(text.size());
  EditFileFormat->setText(text);
}

// Checks what Script returns, the same text that OK hands to the caller, and not the string last
// passed to SetScript.
void TFormatPropForm::ShowScriptCheck() { LabelScriptCheck->setText(ScriptCheckText(CheckScript(Script()))); }

void TFormatPropForm::SetScript(const std::string& script) {
  QString text = QString::fromStdString(script);
  // CR LF has to go first. Were lone CRs replaced before it, "a\r\nb" would become "a\n\nb", with
  // an empty line between.
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  // Also refreshes the check line, through the memo's textChanged.
  MemoRecoverySequence->setPlainText(text);
}

std::string TFormatPropForm::Script() const {
  // The raw text keeps every character as typed; only its paragraph
  // separators stand for line breaks.
  QString text = MemoRecoverySequence->document()->toRawText();
  // Lines "a" and "b" come out as "a\r\nb". A script that came in with lone LFs therefore leaves
  // with CR LF, even when the user typed nothing.
  text.replace(QChar::ParagraphSeparator, "\r\n");
  // Shift+Enter puts a line separator inside a paragraph; it counts as a line break as well.
  text.replace(QChar::LineSeparator, "\r\n");
  return text.toStdString();
}

std::int32_t TFormatPropForm::OrderValue() const { return SpinEditOrder->Value(); }

bool EditFormatProperties(std::string& Category, std::string& Title, std::int32_t& Order,
                          std::string& FileExtension, std::string& TypeDescription,
                          std::string& FilePrefix, bool& Search, std::string& ScanBytes) {
  // Destroyed when the edit ends, whatever ends it.
  auto form = std::make_unique<TFormatPropForm>(QApplication::activeWindow());
  FormatPropForm = form.get();
  // Declared after the form and so destroyed before it: the global pointer is null by the time the
  // dialog is deleted, on every way out.
  struct TForget {
    ~TForget() { FormatPropForm = nullptr; }
  } forget;

  form->EditCategory->setText(QString::fromStdString(Category));
  // Not a plain setText, so that a title over the typing limit goes in whole.
  form->SetTitle(Title);
  form->SpinEditOrder->SetValue(Order);
  form->EditFileExtension->setText(QString::fromStdString(FileExtension));
  form->EditDescription->setText(QString::fromStdString(TypeDescription));
  form->EditPrefix->setText(QString::fromStdString(FilePrefix));
  form->CheckBoxSearch->setChecked(Search);
  form->SetScript(ScanBytes);

  // Cancel, Escape and the window's close button all end here, before any of the caller's
  // variables is written.
  if (form->exec() != QDialog::Accepted) return false;
  Category = form->EditCategory->text().toStdString();
  Title = form->EditFileFormat->text().toStdString();
  Order = form->OrderValue();
  FileExtension = form->EditFileExtension->text().toStdString();
  TypeDescription = form->EditDescription->text().toStdString();
  FilePrefix = form->EditPrefix->text().toStdString();
  Search = form->CheckBoxSearch->isChecked();
  ScanBytes = form->Script();
  return true;
}

}  // namespace app
