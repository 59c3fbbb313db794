#include "platform/drop_down_list.h"

#include <QFocusEvent>
#include <QSignalBlocker>

namespace sorvenna {

DropDownList::DropDownList(int id, ControlReport report, QWidget* parent)
    : QComboBox(parent), id_(id), report_(std::move(report)) {
  setEditable(false);
  connect(this, &QComboBox::activated, this, [this] { report_(id_, Notification::Changed); });
}

void DropDownList::SelectQuietly(int index) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(index);
}

void DropDownList::showPopup() {
  QComboBox::showPopup();
  report_(id_, Notification::Other);
}

void DropDownList::hidePopup() {
  QComboBox::hidePopup();
  report_(id_, Notification::Other);
}

void DropDownList::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  if (!IsMenuFocusChange(*event)) report_(id_, Notification::FocusGained);
}

void DropDownList::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (!IsMenuFocusChange(*event)) report_(id_, Notification::FocusLost);
}

}  // namespace sorvenna
