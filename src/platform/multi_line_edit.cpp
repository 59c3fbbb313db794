#include "platform/multi_line_edit.h"

#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextCursor>

#include "platform/device_outline.h"
#include "platform/latin1_text.h"

namespace sorvenna {

namespace {

// A line break counts twice: CR and LF in the 8-bit text.
qsizetype StoredLength(const QString& text) {
  // selectedText separates lines with U+2029, toPlainText with LF, so both are counted: "ab", a
  // break and "cd" make 6.
  return text.size() + text.count(QLatin1Char('\n')) + text.count(QChar::ParagraphSeparator);
}

QString PlainLineBreaks(QString text) {
  // CR LF pairs go first, or each would become two breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

MultiLineEdit::MultiLineEdit(int id, int limit, ControlReport report, QWidget* parent)
    : FocusReporting(id, std::move(report), parent), limit_(limit) {
  setTabChangesFocus(false);
  // No menu of its own, as the old edit: Ctrl+C here is Clean, not Copy.
  setContextMenuPolicy(Qt::NoContextMenu);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(this, &QPlainTextEdit::textChanged, this, [this] { Report(Notification::Changed); });
}

// At a fractional scale the style's one-pixel frame falls on device pixels
// outside the edit's clip, or under its view, and the edit shows no frame;
// it is drawn once more, in the style's colour, on the pixels of the clip.
bool MultiLineEdit::event(QEvent* event) {
  const bool handled = FocusReporting::event(event);
  if (event->type() == QEvent::Paint && !IsWholeScale(devicePixelRatioF())) {
    QPainter painter(this);
    PaintDeviceOutline(painter, size(), FrameColour());
  }
  return handled;
}

void MultiLineEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) frameColour_ = QColor();
  FocusReporting::changeEvent(event);
}

QColor MultiLineEdit::FrameColour() {
  if (!frameColour_.isValid()) {
    QImage frame(size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    drawFrame(&painter);
    painter.end();
    frameColour_ = frame.pixelColor(0, frame.height() / 2);
  }
  return frameColour_;
}

std::string MultiLineEdit::Text8() const {
  QString text = toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return ToLatin1(text);
}

void MultiLineEdit::SetText8(std::string_view text) {
  {
    // Silenced so that the change is reported once, below, after the modify flag is cleared.
    const QSignalBlocker quiet(this);
    setPlainText(PlainLineBreaks(FromLatin1(text)));
    document()->setModified(false);
  }
  Report(Notification::Changed);
}

bool MultiLineEdit::Modified() const { return document()->isModified(); }
void MultiLineEdit::SetModified(bool modified) { document()->setModified(modified); }

qsizetype MultiLineEdit::RoomAfter(const QString& text) const {
  const qsizetype selected = StoredLength(textCursor().selectedText());
  // With limit 10, 9 stored and 2 selected, Enter leaves 10 - (9 - 2 + 2) = 1.
  return limit_ - (StoredLength(toPlainText()) - selected + StoredLength(text));
}

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
  const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QString typed = lineBreak ? QStringLiteral("\n") : event->text();
  const bool printable = lineBreak || (!typed.isEmpty() && (typed.at(0).isPrint() || typed == QLatin1String("\t")));
  // Keys that type nothing, such as arrows and Backspace, pass even when the text is full.
  if (printable && RoomAfter(typed) < 0) {
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// Text too long is cut from its end until it fits; with no room at all, an empty string still
// replaces the selection.
void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText()) return;
  QString text = PlainLineBreaks(source->text());
  while (!text.isEmpty() && RoomAfter(text) < 0) text.chop(1);
  QTextCursor cursor = textCursor();
  cursor.insertText(text);
  setTextCursor(cursor);
}

}  // namespace sorvenna
