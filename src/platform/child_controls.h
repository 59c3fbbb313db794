#pragma once

#include <QWidget>
#include <map>
#include <vector>

#include "control_table.h"
#include "platform/control_report.h"
#include "ui/window_interfaces.h"

namespace sorvenna {

// The main window's child controls, built from the control table at fixed
// client pixels and found by id. Every notification goes to `report`; a mask
// box first has its group box report, then reports itself.
class ChildControls final : public WindowControls {
 public:
  ChildControls(QWidget& parent, const std::vector<ControlRow>& rows, ControlReport report);

  std::string GetText(int id) const override;
  void SetText(int id, std::string_view text) override;
  bool GetModify(int id) const override;
  void SetModify(int id, bool modified) override;
  bool IsChecked(int id) const override;
  void SetChecked(int id, bool checked) override;

  QWidget* Find(int id) const;
  const std::vector<QWidget*>& InCreationOrder() const { return widgets_; }

 private:
  QWidget* Create(const ControlRow& row);
  QWidget* CreateCheckBox(const ControlRow& row);
  void ReportCheckBox(int id) const;

  QWidget& parent_;
  ControlReport report_;
  std::vector<QWidget*> widgets_;
  std::map<int, QWidget*> byId_;
  std::map<int, int> groupOf_;  // check box id -> its group box id
  int currentGroup_ = kNoControlId;
};

}  // namespace sorvenna
