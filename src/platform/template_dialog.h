#pragma once

#include <QDialog>
#include <functional>
#include <map>

#include "dialog_templates.h"
#include "platform/control_report.h"
#include "platform/dialog_units.h"

namespace sorvenna {

// A modal dialog built from a template in dialog units of its font (the
// system font). Button 1 runs the OK action (by default: end with 1),
// button 2, Esc and the close button end it with 2. Enter presses the push
// button that has the focus, and the default one (1) from any other item.
class TemplateDialog : public QDialog {
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  TemplateDialog(const DialogTemplate& layout, QWidget* parent);

  QWidget* Item(int id) const;
  const std::vector<QWidget*>& Items() const { return items_; }
  const DialogUnits& Units() const { return units_; }

  // Notifications of the items that have ids, after the dialog's own handling.
  void SetItemReport(ControlReport report) { itemReport_ = std::move(report); }
  void SetOkAction(std::function<void()> ok) { ok_ = std::move(ok); }
  void EndWith(int result) { done(result); }

  QString ItemText(int id) const;
  void SetItemText(int id, const QString& text);

  // Runs the dialog modally; 1 for OK, 2 otherwise.
  int Run();

 private:
  QWidget* Create(const DialogItemRow& row);
  void Report(int id, Notification code);
  void PlaceOver(QWidget* parent, const DialogTemplate& layout);

  DialogUnits units_;
  std::vector<QWidget*> items_;
  std::map<int, QWidget*> byId_;
  ControlReport itemReport_;
  std::function<void()> ok_;
};

}  // namespace sorvenna
