#include "platform/reporting_line_edit.h"

#include <QSignalBlocker>
#include <algorithm>

namespace sorvenna {

ReportingLineEdit::ReportingLineEdit(int id, int limit, ControlReport report, QWidget* parent)
    : FocusReporting(id, std::move(report), parent), typingLimit_(limit) {
  // The old edit had no menu of its own, and one offering "Copy Ctrl+C"
  // would mislead: Ctrl+C here is Clean.
  setContextMenuPolicy(Qt::NoContextMenu);
  setMaxLength(limit);
  connect(this, &QLineEdit::textChanged, this, [this] {
    // Once the operator has cut a long text down, the limit holds again.
    if (maxLength() > typingLimit_ && text().size() <= typingLimit_) setMaxLength(typingLimit_);
    Report(Notification::Changed);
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
  Report(Notification::Changed);
}

}  // namespace sorvenna
