/*
 * Edits text with LF line breaks inside and CR LF in the 8-bit form. Typing and pasting are
 * measured against the limit as that 8-bit form would count them, while text set by the program is
 * not.
 */
#include "platform/multi_line_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextCursor>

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
