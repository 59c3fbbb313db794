#pragma once

#include <QComboBox>

#include "platform/focus_reporting.h"

namespace sorvenna {

// A drop-down list that reports, as the old combo box did, the operator's
// choice, the focus coming and going, the list dropping down and closing.
// Filling it and setting the selection from the program report nothing.
class DropDownList final : public FocusReporting<QComboBox> {
 public:
  DropDownList(int id, ControlReport report, QWidget* parent);

  void SelectQuietly(int index);
  void showPopup() override;
  void hidePopup() override;
};

}  // namespace sorvenna
