#pragma once

#include <QMenuBar>
#include <vector>

#include "menu_table.h"
#include "platform/control_report.h"
#include "ui/window_interfaces.h"

class QAction;
class QMenu;

namespace sorvenna {

// The menu bar built from a menu table, its items addressed by command id.
// Items carry no shortcuts of their own: keys go through the accelerators.
// A check mark is the program's to set; choosing an item never toggles it.
class CommandMenu final : public MethodMenu {
 public:
  CommandMenu(QMenuBar& bar, const std::vector<PopupRow>& popups, CommandReport command);

  void InsertItemBefore(int beforeCommand, int command, std::string_view text) override;
  // Like the old string-item modify: the new text, and no check mark.
  void ModifyItem(int command, std::string_view text) override;
  void DeleteItem(int command) override;
  void CheckItem(int command, bool checked) override;

  QAction* Find(int command) const;
  const std::vector<QMenu*>& Popups() const { return popups_; }

 private:
  QAction* MakeItem(int command, const QString& text);
  QMenu* PopupHolding(const QAction* action) const;

  CommandReport command_;
  std::vector<QMenu*> popups_;
};

}  // namespace sorvenna
