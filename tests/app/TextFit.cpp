/*
 * Estimates from font metrics and style values how much room each text control needs, and compares
 * that with the size the control has. TextsThatDoNotFit walks the root and its descendants and
 * reports each control that is too small in either direction. OverlappingControls reuses the same
 * estimates to find where siblings really draw, and reports each pair whose drawn areas meet. Both
 * read the geometry as it is at the call, so a window should have been laid out first. Describe
 * turns either result into text for a failure message.
 */
#include "app/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <optional>

namespace testing_app {

namespace {

QString NameOf(const QWidget* widget) {
  return widget->objectName().isEmpty() ? QString(widget->metaObject()->className())
                                        : widget->objectName();
}

// Plain text as it is drawn: rich text reduced to its characters, mnemonics
// ("&OK") without their marker.
QString ShownText(const QString& text, bool rich) {
  if (rich) {
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
  }
  QString shown = text;
  // A doubled ampersand stands for a real one, so it is parked as a control character while the
  // single markers are removed. "Save && &Quit" becomes "Save & Quit".
  shown.replace("&&", QChar(0x1));
  shown.remove('&');
  shown.replace(QChar(0x1), "&");
  return shown;
}

QSize LabelNeeds(const QLabel* label) {
  // AutoText leaves the choice to the text itself, so the same guess is made here with Qt's own
  // test; otherwise tags would be measured as visible characters.
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
  const QString text = ShownText(label->text(), rich);
  const QMargins margins = label->contentsMargins();
  // The label's margin counts on both sides. With a margin of 2 and contents margins of 3 left and
  // right, the frame is 2 * 2 + 3 + 3 = 10 pixels.
  const int frame = 2 * label->margin() + margins.left() + margins.right();
  // A negative indent means that Qt picks one itself; it counts as 0 here.
  const int indent = label->indent() > 0 ? label->indent() : 0;
  const QFontMetrics metrics = label->fontMetrics();
  QRect bounds;
  if (label->wordWrap()) {
    // Wrapping happens in what the label leaves for text: 185 pixels wide with a frame of 10 and
    // no indent gives 175. The height is practically unlimited, so too many lines show up as too
    // much height, and a word wider than 175 as too much width.
    const int width = label->width() - frame - indent;
    bounds = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | label->alignment(), text);
  } else {
    // The rectangle is far larger than any label, so the bounds are the text's natural size.
    // Alignment only moves them, and only width and height are used below.
    bounds = metrics.boundingRect(QRect(0, 0, 100000, 100000), label->alignment() & ~Qt::AlignJustify, text);
  }
  return {bounds.width() + frame + indent,
          bounds.height() + 2 * label->margin() + margins.top() + margins.bottom()};
}

QSize PushButtonNeeds(const QPushButton* button) {
  const QFontMetrics metrics = button->fontMetrics();
  QStyleOptionButton option;
  option.initFrom(button);
  const QStyle* style = button->style();
  const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
  const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
  int width = metrics.horizontalAdvance(ShownText(button->text(), false)) + margin + 2 * frame;
  // The icon takes its own width plus 4 pixels for the gap before the text.
  if (!button->icon().isNull()) width += button->iconSize().width() + 4;
  return {width, metrics.height() + 2 * frame};
}

// Check boxes and radio buttons: the indicator, the gap and the text.
QSize IndicatorButtonNeeds(const QAbstractButton* button) {
  const QSize hint = button->sizeHint();
  // The width is the style's full hint, but the height is capped at the font height plus 2, so
  // vertical padding in the hint is not demanded. A hint of 20 with a font height of 14 gives 16.
  return {hint.width(), qMin(hint.height(), button->fontMetrics().height() + 2)};
}

// Gives nothing for widgets that are not measured, including labels and push buttons without text.
// The text returned is the raw one, with markup and mnemonic markers, so that a report can be
// matched to the source.
std::optional<std::pair<QString, QSize>> TextAndNeeds(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    if (label->text().isEmpty()) return std::nullopt;
    return std::pair{label->text(), LabelNeeds(label)};
  }
  if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
    if (button->text().isEmpty()) return std::nullopt;
    return std::pair{button->text(), PushButtonNeeds(button)};
  }
  if (qobject_cast<const QCheckBox*>(widget) != nullptr || qobject_cast<const QRadioButton*>(widget) != nullptr) {
    const auto* button = static_cast<const QAbstractButton*>(widget);
    return std::pair{button->text(), IndicatorButtonNeeds(button)};
  }
  return std::nullopt;
}

bool ShownIn(const QWidget* widget, const QWidget* root) {
  // isVisibleTo asks whether the widget would show if `root` did, so hidden pages are left out
  // even while `root` itself has not been shown. The root always counts.
  return widget->isVisibleTo(root) || widget == root;
}

// Panels and pages hold controls side by side; other widgets (a spin box's
// edit, a tab widget's stack of pages) put their children on top of each other.
bool HoldsControlsSideBySide(const QWidget* widget, const QWidget* root) {
  if (widget == root) return true;
  // The exact class name is compared, not the inheritance: QLabel and QStackedWidget derive from
  // QFrame and must not be taken for panels.
  const QString kind = widget->metaObject()->className();
  return kind == "QWidget" || kind == "QFrame" || kind == "QGroupBox";
}

}  // namespace

std::vector<TTextFitProblem> TextsThatDoNotFit(const QWidget* root) {
  std::vector<TTextFitProblem> problems;
  // findChildren does not return the object it is called on, so the root is put in by hand.
  QList<const QWidget*> widgets{root};
  for (const QWidget* child : root->findChildren<QWidget*>()) widgets.push_back(child);
  for (const QWidget* widget : widgets) {
    if (!ShownIn(widget, root)) continue;
    const auto measured = TextAndNeeds(widget);
    if (!measured) continue;
    const QSize available = widget->size();
    const QSize needed = measured->second;
    if (needed.width() > available.width() || needed.height() > available.height()) {
      problems.push_back({NameOf(widget), measured->first, needed, available});
    }
  }
  return problems;
}

namespace {

// Where a control draws within its parent: a label only where its text goes
// (its rectangle may be larger than the text), a check box or radio button
// where its indicator and text go, any other control all over.
QRect DrawnRect(const QWidget* widget) {
  if (qobject_cast<const QCheckBox*>(widget) != nullptr || qobject_cast<const QRadioButton*>(widget) != nullptr) {
    // The estimate is cut to the control's size, so a text that is too long is reported as not
    // fitting and not also as an overlap.
    const QSize drawn = IndicatorButtonNeeds(static_cast<const QAbstractButton*>(widget)).boundedTo(widget->size());
    // alignedRect works in the control's own coordinates; moving the result by pos() brings it
    // into the parent's, where siblings can be compared.
    return QStyle::alignedRect(widget->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, drawn, widget->rect())
        .translated(widget->pos());
  }
  const auto* label = qobject_cast<const QLabel*>(widget);
  // A label without text, such as one showing a picture, counts with its whole rectangle.
  if (label == nullptr || label->text().isEmpty()) return widget->geometry();
  const QSize text = LabelNeeds(label).boundedTo(widget->size());
  const QRect inside = QStyle::alignedRect(label->layoutDirection(), label->alignment(), text, label->rect());
  return inside.translated(widget->pos());
}

}  // namespace

std::vector<QString> OverlappingControls(const QWidget* root) {
  std::vector<QString> overlaps;
  QList<const QWidget*> parents{root};
  for (const QWidget* child : root->findChildren<QWidget*>()) parents.push_back(child);
  for (const QWidget* parent : parents) {
    if (!ShownIn(parent, root) || !HoldsControlsSideBySide(parent, root)) continue;
    QList<const QWidget*> controls;
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // A child that is a window of its own, such as a dialog, floats above the panel and is not
      // one of its controls.
      if (child->isVisibleTo(root) && !child->isWindow()) controls.push_back(child);
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
      // Starting after `i` reports each pair once and never compares a control with itself.
      // Controls that merely touch do not intersect: one covering x 0 to 9 and its neighbour
      // starting at 10 are fine.
      for (qsizetype j = i + 1; j < controls.size(); ++j) {
        if (DrawnRect(controls[i]).intersects(DrawnRect(controls[j]))) {
          overlaps.push_back(NameOf(controls[i]) + " / " + NameOf(controls[j]));
        }
      }
    }
  }
  return overlaps;
}

QString Describe(const std::vector<TTextFitProblem>& problems) {
  QString text;
  for (const TTextFitProblem& problem : problems) {
    text += QString("%1 \"%2\" needs %3 x %4, has %5 x %6\n")
                .arg(problem.objectName, problem.text)
                .arg(problem.needed.width())
                .arg(problem.needed.height())
                .arg(problem.available.width())
                .arg(problem.available.height());
  }
  return text;
}

QString Describe(const std::vector<QString>& overlaps) {
  QString text;
  for (const QString& overlap : overlaps) text += overlap + "\n";
  return text;
}

}  // namespace testing_app
