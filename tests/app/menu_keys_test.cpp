// Keys that a menu, the menu bar or an open list takes for itself never
// reach the accelerator table: Esc that closes a menu is no Stop. The keys
// go where the keyboard would send them: to the open popup, else to the
// widget with the focus.
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "app/address_dialog.h"
#include "platform/drop_down_list.h"
#include "platform/template_dialog.h"
#include "simulated_window.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

class MenuKeysTest : public SimulatedWindowTest {
 protected:
  // One key pressed and released where the keyboard sends it now.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::activePopupWidget();
    if (target != nullptr && target->focusWidget() != nullptr) target = target->focusWidget();
    if (target == nullptr) target = QApplication::focusWidget();
    if (target == nullptr) target = window_.get();
    QTest::keyClick(target, key, modifiers);
  }
  void PressAll(std::initializer_list<Qt::Key> keys) {
    for (const Qt::Key key : keys) Press(key);
  }
  QMenu* OpenPopup() const { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
};

TEST_F(MenuKeysTest, EscClosingAMenuBeforeAnyRunLeavesTheLampsBlank) {
  TSequencerWindow& window = Start();
  Control<QLineEdit>(kFirstTimeEdit)->setFocus();
  const QImage before = Screen();
  Press(Qt::Key_W, Qt::AltModifier);
  ASSERT_NE(OpenPopup(), nullptr) << "Alt+W opens the Work menu";
  PressAll({Qt::Key_Right, Qt::Key_Right, Qt::Key_Right});
  ASSERT_NE(OpenPopup(), nullptr);
  Press(Qt::Key_Escape);  // closes the menu, the bar stays highlighted
  EXPECT_EQ(OpenPopup(), nullptr);
  Press(Qt::Key_Escape);  // leaves the bar
  EXPECT_EQ(window.View().RunState(), kNoState);
  EXPECT_TRUE(latched_.empty());
  EXPECT_EQ(Lamps(Screen()), Lamps(before));
  // The keyboard is back with the edit, and Esc there is Stop again.
  EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(kFirstTimeEdit));
  Press(Qt::Key_Escape);
  EXPECT_EQ(window.View().RunState(), kStopState);
}

// During a run: whatever the menus take leaves the run going and the valves
// as they are; what they do not take still acts.
TEST_F(MenuKeysTest, KeysInOpenMenusLeaveTheRunAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
  };
  const Case cases[] = {
      {"Esc closes the Work menu, Esc leaves the bar",
       {{Qt::Key_W, Qt::AltModifier}, {Qt::Key_Escape, {}}, {Qt::Key_Escape, {}}}},
      {"Esc from the Help menu", {{Qt::Key_H, Qt::AltModifier}, {Qt::Key_Escape, {}}, {Qt::Key_Escape, {}}}},
      {"the work keys in an open menu",
       {{Qt::Key_M, Qt::AltModifier},
        {Qt::Key_F10, {}},
        {Qt::Key_F12, {}},
        {Qt::Key_C, Qt::ControlModifier},
        {Qt::Key_Escape, {}},
        {Qt::Key_Escape, {}}}},
      {"the work keys on the highlighted bar",
       {{Qt::Key_S, Qt::AltModifier},
        {Qt::Key_Escape, {}},
        {Qt::Key_F10, {}},
        {Qt::Key_S, Qt::ControlModifier},
        {Qt::Key_Escape, {}}}},
  };
  TSequencerWindow& window = Start();
  ClickRun();
  TickUntil(2.0L);
  ASSERT_EQ(card_.Latch(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control<QLineEdit>(kCycleTimeEdit)->setFocus();
    const std::size_t writes = latched_.size();
    for (const auto& [key, modifiers] : c.keys) Press(key, modifiers);
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(window.View().RunState(), kRunState);
    EXPECT_TRUE(window.TimerRunning());
    EXPECT_EQ(latched_.size(), writes);
    EXPECT_EQ(Lamps(Screen()), LampsOf(1));
    EXPECT_EQ(window.Controls().GetText(kCycleTimeEdit), "20");
  }
  // The menus gave the keyboard back: Esc in the edit stops the run.
  EXPECT_EQ(QApplication::focusWidget(), Control<QLineEdit>(kCycleTimeEdit));
  Press(Qt::Key_Escape);
  EXPECT_EQ(window.View().RunState(), kStopState);
}

TEST_F(MenuKeysTest, ARightClickOnAnEditOrTheDescriptionOpensNothing) {
  TSequencerWindow& window = Start();
  ClickRun();
  TickUntil(2.0L);
  for (const int id : {kFirstTimeEdit, kLastTimeEdit, kCycleTimeEdit, kCycleCountEdit, kDescriptionEdit}) {
    SCOPED_TRACE(id);
    QWidget* edit = window.Controls().Find(id);
    auto* plain = qobject_cast<QPlainTextEdit*>(edit);
    QWidget* surface = plain != nullptr ? plain->viewport() : edit;
    QTest::mouseClick(surface, Qt::RightButton);
    // What a right click or the menu key asks of the window system.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), surface->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(surface, &request);
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5), surface->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(surface, &menuKey);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(edit->contextMenuPolicy(), Qt::NoContextMenu);
  }
  EXPECT_EQ(window.View().RunState(), kRunState);
}

// The address list drops down in the address dialog; Esc closes the list,
// Alt+Down too, and only a further Esc cancels the dialog. The run goes on.
TEST_F(MenuKeysTest, EscAndAltInTheOpenAddressListLeaveTheRunAlone) {
  TSequencerWindow& window = Start();
  ClickRun();
  TickUntil(2.0L);
  const std::size_t writes = latched_.size();
  bool listOpened = false;
  bool listClosedByEsc = false;
  bool listClosedByAlt = false;
  bool dialogStayed = false;
  bool dialogCancelled = false;
  const bool acted = WithDialog(
      [&](TemplateDialog& dialog) {
        auto* list = dynamic_cast<DropDownList*>(dialog.Item(kAddressList));
        ASSERT_NE(list, nullptr);
        list->setFocus();
        Press(Qt::Key_Down, Qt::AltModifier);
        listOpened = QApplication::activePopupWidget() != nullptr;
        Press(Qt::Key_Escape);
        listClosedByEsc = QApplication::activePopupWidget() == nullptr;
        dialogStayed = dialog.isVisible();
        Press(Qt::Key_F4);
        Press(Qt::Key_Down, Qt::AltModifier);
        listClosedByAlt = QApplication::activePopupWidget() == nullptr;
        Press(Qt::Key_Escape);
        dialogCancelled = !dialog.isVisible();
        if (!dialogCancelled) dialog.reject();
      },
      [&] { window.Command(kInterfaceSetupCommand); });
  ASSERT_TRUE(acted);
  EXPECT_TRUE(listOpened);
  EXPECT_TRUE(listClosedByEsc);
  EXPECT_TRUE(dialogStayed);
  EXPECT_TRUE(listClosedByAlt);
  EXPECT_TRUE(dialogCancelled);
  EXPECT_EQ(window.View().RunState(), kRunState);
  EXPECT_TRUE(window.TimerRunning());
  EXPECT_EQ(latched_.size(), writes);
  EXPECT_EQ(window.View().CardAddress(), 0x220);
}

}  // namespace
}  // namespace sorvenna
