#pragma once

#include <QObject>
#include <optional>
#include <vector>

#include "accelerator_table.h"
#include "platform/control_report.h"

class QKeyEvent;
class QWidget;

namespace sorvenna {

// The accelerator translation of the program's own message loop: a key of
// the table aimed at the window or any of its controls becomes the table's
// command before the focused control sees it. Nothing is translated while a
// modal dialog or message box runs, as that loop is then not the program's,
// nor while a menu, a drop-down list or the menu bar has the keyboard.
class AcceleratorFilter final : public QObject {
 public:
  AcceleratorFilter(QWidget& window, std::vector<AcceleratorRow> table, CommandReport command);
  ~AcceleratorFilter() override;

  // Starts translating; until then keys reach the controls untouched.
  void Activate();

  std::optional<int> CommandFor(const QKeyEvent& event) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool AimedAtWindow(QObject* watched) const;

  QWidget& window_;
  std::vector<AcceleratorRow> table_;
  CommandReport command_;
  bool active_ = false;
};

}  // namespace sorvenna
