/*
 * Reports an operator's choice as Changed, and the list opening or closing as Other, after the
 * base class has acted.
 */
#include "platform/drop_down_list.h"

#include <QSignalBlocker>

namespace sorvenna {

DropDownList::DropDownList(int id, ControlReport report, QWidget* parent)
    : FocusReporting(id, std::move(report), parent) {
  setEditable(false);
  // Qt emits activated only for the operator's choice, not for setCurrentIndex.
  connect(this, &QComboBox::activated, this, [this] { Report(Notification::Changed); });
}

void DropDownList::SelectQuietly(int index) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(index);
}

void DropDownList::showPopup() {
  QComboBox::showPopup();
  Report(Notification::Other);
}

void DropDownList::hidePopup() {
  QComboBox::hidePopup();
  Report(Notification::Other);
}

}  // namespace sorvenna
