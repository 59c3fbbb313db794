/*
 * Builds the popups from the table and routes a chosen item's command id to one callback. The id
 * is stored as the action's data, and later insert, modify, delete and check calls search the
 * popups for it, doing nothing when it is absent.
 */
#include "platform/command_menu.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>

#include "platform/latin1_text.h"

namespace sorvenna {

CommandMenu::CommandMenu(QMenuBar& bar, const std::vector<PopupRow>& popups, CommandReport command)
    : command_(std::move(command)) {
  bar.setNativeMenuBar(false);
  for (const PopupRow& row : popups) {
    QMenu* popup = bar.addMenu(FromLatin1(row.title));
    popups_.push_back(popup);
    for (const MenuItemRow& item : row.items) {
      if (item.command == kSeparator) {
        popup->addSeparator();
      } else {
        popup->addAction(MakeItem(item.command, FromLatin1(item.text)));
      }
    }
  }
}

QAction* CommandMenu::MakeItem(int command, const QString& text) {
  // The parent is the popup added last, so one must exist; InsertItemBefore then gives the item
  // its real parent.
  auto* action = new QAction(text, popups_.back());
  action->setData(command);
  action->setShortcutContext(Qt::WidgetShortcut);
  // Qt has already toggled a checkable action when this runs, so the old state is put back before
  // the command goes out.
  QObject::connect(action, &QAction::triggered, action, [this, action, command](bool checked) {
    if (action->isCheckable()) {
      const QSignalBlocker quiet(action);
      action->setChecked(!checked);
    }
    command_(command);
  });
  return action;
}

QAction* CommandMenu::Find(int command) const {
  for (QMenu* popup : popups_) {
    for (QAction* action : popup->actions()) {
      // A separator has no data and would read as command 0.
      if (!action->isSeparator() && action->data().toInt() == command) return action;
    }
  }
  return nullptr;
}

QMenu* CommandMenu::PopupHolding(const QAction* action) const {
  for (QMenu* popup : popups_) {
    if (popup->actions().contains(action)) return popup;
  }
  return nullptr;
}

void CommandMenu::InsertItemBefore(int beforeCommand, int command, std::string_view text) {
  QAction* before = Find(beforeCommand);
  // An unknown beforeCommand gives null here too, so no item is made.
  QMenu* popup = PopupHolding(before);
  if (popup == nullptr) return;
  QAction* item = MakeItem(command, FromLatin1(text));
  item->setParent(popup);
  popup->insertAction(before, item);
}

void CommandMenu::ModifyItem(int command, std::string_view text) {
  QAction* action = Find(command);
  if (action == nullptr) return;
  action->setText(FromLatin1(text));
  CheckItem(command, false);
}

void CommandMenu::DeleteItem(int command) {
  QAction* action = Find(command);
  if (action == nullptr) return;
  if (QMenu* popup = PopupHolding(action)) popup->removeAction(action);
  // Deletion waits for the event loop, so a command may delete the very item that sent it.
  action->deleteLater();
}

// Only a checked item is checkable, so an unchecked one shows no empty box.
void CommandMenu::CheckItem(int command, bool checked) {
  QAction* action = Find(command);
  if (action == nullptr) return;
  const QSignalBlocker quiet(action);
  action->setCheckable(checked);
  action->setChecked(checked);
}

}  // namespace sorvenna
