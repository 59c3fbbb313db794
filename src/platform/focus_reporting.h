#pragma once

#include <QFocusEvent>
#include <QWidget>
#include <utility>

#include "platform/control_report.h"

namespace sorvenna {

// A child control that reports its notifications under its id, among them
// the focus coming and going, as the old controls did. Focus taken by an
// opening menu or list is no focus change those controls saw, so it is not
// reported.
template <class Control>
class FocusReporting : public Control {
 protected:
  FocusReporting(int id, ControlReport report, QWidget* parent)
      : Control(parent), id_(id), report_(std::move(report)) {}

  void Report(Notification code) const { report_(id_, code); }

  void focusInEvent(QFocusEvent* event) override {
    Control::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason) Report(Notification::FocusGained);
  }

  void focusOutEvent(QFocusEvent* event) override {
    Control::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) Report(Notification::FocusLost);
  }

 private:
  int id_;
  ControlReport report_;
};

}  // namespace sorvenna
