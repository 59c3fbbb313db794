#pragma once

#include <QLineEdit>

#include "platform/focus_reporting.h"

namespace sorvenna {

// A single-line edit that reports every change of its text (typed or set)
// and every gain and loss of the focus, as the old edit control did. Its
// character limit binds typing only: a longer text the program sets (a
// foreign file's phase list, a cycle time of many digits) is shown whole.
class ReportingLineEdit final : public FocusReporting<QLineEdit> {
 public:
  ReportingLineEdit(int id, int limit, ControlReport report, QWidget* parent);

  // Replaces the text, clears the modify flag and reports the change even
  // when the text stays the same.
  void SetTextReporting(const QString& text);

 private:
  int typingLimit_;
};

}  // namespace sorvenna
