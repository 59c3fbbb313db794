#include "platform/reporting_line_edit.h"

#include <QFocusEvent>
#include <QSignalBlocker>
#include <algorithm>

namespace sorvenna {

ReportingLineEdit::ReportingLineEdit(int id, int limit, ControlReport report, QWidget* parent)
    : QLineEdit(parent), id_(id), typingLimit_(limit), report_(std::move(report)) {
  // The old edit had no menu of its own, and one offering "Copy Ctrl+C"
  // would mislead: Ctrl+C here is Clean.
  setContextMenuPolicy(Qt::NoContextMenu);
  setMaxLength(limit);
  connect(this, &QLineEdit::textChanged, this, [this] {
    // Once the operator has cut a long text down, the limit holds again.
    if (maxLength() > typingLimit_ && text().size() <= typingLimit_) setMaxLength(typingLimit_);
    report_(id_, Notification::Changed);
  });
}

void ReportingLineEdit::SetTextReporting(const QString& text) {
  {
    const QSignalBlocker quiet(this);
    // Qt's limit would cut the text; the old control's bound typing only.
    setMaxLength(std::max(typingLimit_, static_cast<int>(text.size())));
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
