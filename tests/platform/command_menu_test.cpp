// The menu bar by command id: built from MENU_1, changed by id, and never
// toggling a check mark on its own.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "menu_table.h"
#include "platform/command_menu.h"

namespace sorvenna {
namespace {

// Builds the menu from MainMenu() into the menu bar of a real main window and collects the
// commands it reports in commands_. The tests change items by command id through menu_ and look at
// the resulting QActions. window_ has to come before menu_, which is built on its menu bar.
class CommandMenuTest : public testing::Test {
 protected:
  CommandMenuTest() : menu_(*window_.menuBar(), MainMenu(), [this](int command) { commands_.push_back(command); }) {}

  // The texts of a popup, "-" for a separator, with the item's command.
  std::vector<std::pair<std::string, int>> Items(int popup) const {
    std::vector<std::pair<std::string, int>> items;
    // The popups are numbered in the order of the menu bar: 0 is Work, 1 Methods, 2 Setup and 3
    // Help.
    for (QAction* action : menu_.Popups()[static_cast<std::size_t>(popup)]->actions()) {
      items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(),
                         action->isSeparator() ? 0 : action->data().toInt());
    }
    return items;
  }

  QMainWindow window_;
  CommandMenu menu_;
  std::vector<int> commands_;
};

TEST_F(CommandMenuTest, ShowsTheTableWithoutShortcutsOrMarks) {
  QStringList titles;
  for (QAction* action : window_.menuBar()->actions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{"&Work", "&Methods", "&Setup", "&Help"}));
  using Rows = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Items(0), (Rows{{"&Run           F9", 101},
                            {"&Stop          F10", 102},
                            {"&Pause       F11", 103},
                            {"&Clean        F12", 104},
                            {"-", 0},
                            {"E&xit", 110}}));
  EXPECT_EQ(Items(1), (Rows{{"&Insert method", 201}, {"&Delete method", 202}, {"-", 0}, {"Item", 219}}));
  EXPECT_EQ(Items(2), (Rows{{"&Interface setup", 301}, {"-", 0}, {"&Precision work", 302}, {"&Common work", 303}}));
  EXPECT_EQ(Items(3), (Rows{{"&Help Index     F1", 401}, {"&About...", 402}}));
  for (QMenu* popup : menu_.Popups()) {
    for (QAction* action : popup->actions()) {
      // The key names such as F9 are only part of the item's text; the action itself must not own
      // a shortcut.
      EXPECT_TRUE(action->shortcut().isEmpty());
      EXPECT_FALSE(action->isChecked());
      EXPECT_TRUE(action->isEnabled());
    }
  }
}

TEST_F(CommandMenuTest, InsertsModifiesDeletesAndChecksByCommand) {
  // Each new item goes directly before the one named first: 218 before 219, then 217 before 218,
  // which gives 217, 218, 219.
  menu_.InsertItemBefore(219, 218, " ");
  menu_.InsertItemBefore(218, 217, " ");
  menu_.ModifyItem(217, "&0 - B");
  // The byte 0xE9 is é in Latin-1; toStdString() returns UTF-8, so the expected row has the two
  // bytes C3 A9 in its place.
  menu_.ModifyItem(218, "&1 - A\xE9");
  menu_.CheckItem(218, true);
  using Rows = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Items(1), (Rows{{"&Insert method", 201},
                            {"&Delete method", 202},
                            {"-", 0},
                            {"&0 - B", 217},
                            {"&1 - A\xC3\xA9", 218},
                            {"Item", 219}}));
  EXPECT_TRUE(menu_.Find(218)->isChecked());
  // Giving an item a new text also takes away its check mark, so a mark that should stay has to be
  // set again afterwards.
  menu_.ModifyItem(218, "&1 - A");
  EXPECT_FALSE(menu_.Find(218)->isChecked());
  menu_.DeleteItem(217);
  EXPECT_EQ(menu_.Find(217), nullptr);
  EXPECT_EQ(Items(1).size(), 5u);
  // The item still reports its own command after being inserted, modified and having its neighbour
  // deleted.
  menu_.Find(218)->trigger();
  EXPECT_EQ(commands_, (std::vector<int>{218}));
}

TEST_F(CommandMenuTest, ChoosingAnItemReportsItsCommandAndLeavesTheMarkAlone) {
  menu_.CheckItem(303, true);
  // Triggering a checkable QAction normally flips its mark; here 303 has to remain checked after
  // being chosen.
  menu_.Find(303)->trigger();
  menu_.Find(302)->trigger();
  menu_.Find(110)->trigger();
  EXPECT_EQ(commands_, (std::vector<int>{303, 302, 110}));
  EXPECT_TRUE(menu_.Find(303)->isChecked());
  EXPECT_FALSE(menu_.Find(302)->isChecked());
  menu_.CheckItem(303, false);
  EXPECT_FALSE(menu_.Find(303)->isChecked());
  // Unchecking also makes the item not checkable, so choosing it later cannot put a mark on it.
  EXPECT_FALSE(menu_.Find(303)->isCheckable());
}

}  // namespace
}  // namespace sorvenna
