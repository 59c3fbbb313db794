#include "platform/reporting_line_edit.h"

#include <QFocusEvent>
#include <QSignalBlocker>

namespace sorvenna {

ReportingLineEdit::ReportingLineEdit(int id, int limit, ControlReport report, QWidget* parent)
    : QLineEdit(parent), id_(id), report_(std::move(report)) {
  setMaxLength(limit);
  connect(this, &QLineEdit::textChanged, this, [this] { report_(id_, Notification::Changed); });
}

void ReportingLineEdit::SetTextReporting(const QString& text) {
  {
    const QSignalBlocker quiet(this);
    setText(text);
    setModified(false);
  }
  report_(id_, Notification::Changed);
}

void ReportingLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!IsMenuFocusChange(*event)) report_(id_, Notification::FocusGained);
}

void ReportingLineEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!IsMenuFocusChange(*event)) report_(id_, Notification::FocusLost);
}

}  // namespace sorvenna
