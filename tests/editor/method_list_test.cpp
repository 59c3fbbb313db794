/*
 * Checks that the method slots, the Methods popup and the panel agree after set-up, insert, delete
 * and select. Slots and menu run in opposite directions: slot 0 stands at the bottom with command
 * 219, and the number before a name is the last slot less the method's own. A test calls Start to
 * build the menu, queues the operator's answers, calls the list, and compares slots, items and the
 * host's log. ExpectConsistent holds the rules that tie them together.
 */
#include "editor/method_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_ui.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

using test::Bytes;
using test::FakeControls;
using test::FakeDialogs;
using test::FakeHost;
using test::FakeMenu;
using test::MenuItem;
using Items = std::vector<MenuItem>;
using Log = std::vector<std::string>;

class MethodListTest : public ::testing::Test {
 protected:
  MethodListTest() {
    // Filling the panel makes the controls report; unless that reaches the editor, a fill that
    // wrote back into the method would go unseen.
    controls.report = [this](int id, Notification code) { editor.EditorCommand(id, code); };
  }

  // Slot 0 first; each method differs from the others in name, count and
  // Stop mask.
  void UseMethods(const std::vector<std::string>& names) {
    // Slot k gets count and Stop mask k + 1, so slot 1 has mask 0x02. Pass at least one name: with
    // none, LastMethod would become 255. CurrentMethod stays as it was.
    for (std::size_t k = 0; k < names.size(); ++k) {
      TMethod& method = settings.Methods[k];
      method = DefaultSettings().Methods[0];
      method.Name.Assign(names[k]);
      method.CycleCount.Set(static_cast<std::int16_t>(k + 1));
      method.StopValves = static_cast<std::uint8_t>(k + 1);
    }
    settings.LastMethod = static_cast<std::uint8_t>(names.size() - 1);
  }
  // The menu and the panel as the window's set-up leaves them.
  void Start() {
    // Needs a fresh menu: items of an earlier round would still stand there, so looping tests
    // assign a new FakeMenu first.
    list.FillMethodMenu();
    list.RefreshMethodMenu();
    host.log.clear();
  }
  // Answers are used up in the order queued, one per dialog; a dialog that finds none fails the
  // test.
  void Answer(int result, std::string typed) { dialogs.answers.push_back({result, std::move(typed)}); }
  std::vector<std::string> SlotNames(std::size_t count) const {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k) names.emplace_back(settings.Methods[k].Name.View());
    return names;
  }
  void ExpectConsistent() {
    const int last = settings.LastMethod;
    EXPECT_LE(last, 9);
    EXPECT_LE(settings.CurrentMethod, last);
    // The loop below indexes the items, so a wrong count must stop here. This leaves the helper,
    // not the calling test.
    ASSERT_EQ(menu.items.size(), static_cast<std::size_t>(last + 1));
    for (int i = 0; i <= last; ++i) {
      const MenuItem& item = menu.items[static_cast<std::size_t>(i)];
      // With last at 2 the commands run 217, 218, 219 from the top.
      EXPECT_EQ(item.command, kFirstMethodCommand - last + i);
      EXPECT_EQ(item.checked, item.command == MethodCommand(settings.CurrentMethod));
    }
    EXPECT_EQ(controls.GetText(kMethodNameText), settings.CurrentMethodRecord().Name.View());
  }

  TSettings settings = DefaultSettings();
  FakeControls controls;
  FakeHost host{settings};
  FakeMenu menu;
  FakeDialogs dialogs;
  std::vector<ErrorKind> errors;
  MethodEditor editor{controls, host, settings};
  MethodList list{settings, menu, dialogs, editor, host, [this](ErrorKind kind) { errors.push_back(kind); }};
};

TEST_F(MethodListTest, SetUpShowsEveryMethodNumberedFromTheTop) {
  list.FillMethodMenu();
  list.RefreshMethodMenu();
  EXPECT_EQ(menu.items, (Items{{219, "&0 - Standard", true}}));
  EXPECT_EQ(controls.GetText(kMethodNameText), "Standard");
  EXPECT_EQ(host.log, (Log{"erase", "compile"}));

  menu = FakeMenu{};
  UseMethods({"C", "B", "A"});
  // Slot 1 is B: its number is 2 - 1 = 1 and its command 219 - 1 = 218.
  settings.CurrentMethod = 1;
  Start();
  EXPECT_EQ(menu.items, (Items{{217, "&0 - A", false}, {218, "&1 - B", true}, {219, "&2 - C", false}}));
  ExpectConsistent();
}

// The number and dash in front do not count towards the twenty.
TEST_F(MethodListTest, ItemTextCutsForeignNamesToTwentyCharacters) {
  settings.Methods[0].Name.Assign(std::string(40, 'n'));
  Start();
  EXPECT_EQ(menu.items[0].text, "&0 - " + std::string(20, 'n'));
}

// The new method takes slot 0 and pushes Standard up to slot 1, so it stands at the bottom of the
// menu as number 1, selected.
TEST_F(MethodListTest, InsertedMethodCopiesTheLastOneUnderTheTypedName) {
  Start();
  const TMethod standard = settings.Methods[0];
  Answer(kDialogOk, "A");
  list.InsertMethod();

  ASSERT_EQ(dialogs.calls.size(), 1U);
  EXPECT_EQ(dialogs.calls[0].which, MethodDialog::Insert);
  EXPECT_EQ(dialogs.calls[0].shownText, "");
  EXPECT_EQ(menu.items, (Items{{218, "&0 - Standard", false}, {219, "&1 - A", true}}));
  TMethod renamed = standard;
  renamed.Name.Assign("A");
  EXPECT_EQ(Bytes(settings.Methods[0]), Bytes(renamed));
  EXPECT_EQ(Bytes(settings.Methods[1]), Bytes(standard));
  EXPECT_EQ(controls.GetText(901), "1,5");
  EXPECT_EQ(controls.GetText(kCycleTimeEdit), "20");
  EXPECT_EQ(controls.GetText(kCycleCountEdit), "3");
  ExpectConsistent();
}

// An empty name and one already in the list are both accepted; the 25 letters are cut after t, the
// twentieth.
TEST_F(MethodListTest, InsertTakesAnyNameUpToTwentyCharacters) {
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {
      {"", ""},
      {"Standard", "Standard"},
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst"},
  };
  for (const auto& c : cases) {
    settings = DefaultSettings();
    menu = FakeMenu{};
    Start();
    Answer(kDialogOk, c.typed);
    list.InsertMethod();
    EXPECT_EQ(settings.Methods[0].Name.View(), c.name) << c.typed;
    EXPECT_EQ(menu.items.back().text, std::string("&1 - ") + c.name) << c.typed;
    ExpectConsistent();
  }
}

// The limit is checked before the operator is asked for a name.
TEST_F(MethodListTest, WithTenMethodsInsertShowsTheErrorAndNoDialog) {
  UseMethods({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  Start();
  const auto before = Bytes(settings);
  list.InsertMethod();
  EXPECT_EQ(errors, (std::vector<ErrorKind>{ErrorKind::MethodLimit}));
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_EQ(Bytes(settings), before);
  EXPECT_TRUE(host.log.empty());
  ExpectConsistent();
}

TEST_F(MethodListTest, WithOneMethodDeleteDoesNothing) {
  Start();
  const auto before = Bytes(settings);
  list.DeleteMethod();
  EXPECT_TRUE(dialogs.calls.empty());
  EXPECT_EQ(Bytes(settings), before);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(MethodListTest, CancelChangesNothing) {
  for (const bool inserting : {true, false}) {
    UseMethods({"B", "A"});
    menu = FakeMenu{};
    Start();
    const auto before = Bytes(settings);
    const Items items = menu.items;
    // The fake does not pass this text on after a cancel; the result alone has to stop the list
    // from acting.
    Answer(kDialogCancel, "typed, then cancelled");
    inserting ? list.InsertMethod() : list.DeleteMethod();
    EXPECT_EQ(Bytes(settings), before) << inserting;
    EXPECT_EQ(menu.items, items) << inserting;
    EXPECT_TRUE(host.log.empty()) << inserting;
  }
}

// After the insert A is slot 0, number 1, and Standard slot 1, number 0. Deleting 0 leaves the
// selected A where it is; deleting 1 removes it, and Standard moves down into the selected slot.
TEST_F(MethodListTest, DeletingOneOfTwoKeepsTheOtherSelected) {
  const struct {
    const char* typed;
    Items items;
  } cases[] = {
      {"0", {{219, "&0 - A", true}}},
      {"1", {{219, "&0 - Standard", true}}},
  };
  for (const auto& c : cases) {
    settings = DefaultSettings();
    menu = FakeMenu{};
    Start();
    Answer(kDialogOk, "A");
    list.InsertMethod();
    Answer(kDialogOk, c.typed);
    list.DeleteMethod();
    EXPECT_EQ(dialogs.calls.back().which, MethodDialog::Delete);
    EXPECT_EQ(dialogs.calls.back().shownText, "");
    EXPECT_EQ(menu.items, c.items) << c.typed;
    ExpectConsistent();
  }
}

// Three methods carry the numbers 0 to 2, so 3 is the first too high. A bare $ has no digits, and
// a trailing blank spoils a valid number.
TEST_F(MethodListTest, DeleteRefusesTextsThatAreNoNumberOfTheList) {
  for (const char* typed : {"3", "-1", "", "abc", "1 ", "$", "1.0"}) {
    UseMethods({"C", "B", "A"});
    menu = FakeMenu{};
    Start();
    const auto before = Bytes(settings);
    Answer(kDialogOk, typed);
    list.DeleteMethod();
    EXPECT_EQ(Bytes(settings), before) << '"' << typed << '"';
    EXPECT_EQ(menu.items.size(), 3U) << '"' << typed << '"';
    EXPECT_TRUE(host.log.empty()) << '"' << typed << '"';
  }
}

// Number n means slot 2 - n. Typing 1 removes slot 1: A is copied down over B while slot 2 keeps
// its old name, giving C, A, A. A selection of 2 would lie past the new last slot and becomes 1; a
// selection of 0 stays.
TEST_F(MethodListTest, DeleteMovesTheLaterSlotsDownAndLeavesTheOldLastOne) {
  // Slots C, B, A carry the numbers 2, 1, 0.
  const struct {
    const char* typed;
    std::uint8_t selected;
    std::vector<std::string> slots;  // all three, the old last one included
    std::uint8_t current;
  } cases[] = {
      {"0", 2, {"C", "B", "A"}, 1},   // the deleted method stays behind the list
      {" 1", 2, {"C", "A", "A"}, 1},  // leading blanks are fine
      {"2", 2, {"B", "A", "A"}, 1},  {"$1", 2, {"C", "A", "A"}, 1},
      {"1", 0, {"C", "A", "A"}, 0},  // the selection keeps its slot ...
      {"2", 0, {"B", "A", "A"}, 0},  // ... whatever now lies there
  };
  for (const auto& c : cases) {
    UseMethods({"C", "B", "A"});
    settings.CurrentMethod = c.selected;
    menu = FakeMenu{};
    Start();
    Answer(kDialogOk, c.typed);
    list.DeleteMethod();
    EXPECT_EQ(settings.LastMethod, 1) << c.typed;
    EXPECT_EQ(SlotNames(3), c.slots) << c.typed;
    EXPECT_EQ(settings.CurrentMethod, c.current) << c.typed;
    ExpectConsistent();
  }
}

// Slot 2 is the top item. With it gone the selection falls to slot 1, B, which becomes number 0.
TEST_F(MethodListTest, DeletingTheSelectedFirstMethodSelectsTheNextOne) {
  UseMethods({"C", "B", "A"});
  settings.CurrentMethod = 2;
  Start();
  Answer(kDialogOk, "0");
  list.DeleteMethod();
  EXPECT_EQ(menu.items, (Items{{218, "&0 - B", true}, {219, "&1 - C", false}}));
  EXPECT_EQ(controls.GetText(kMethodNameText), "B");
}

// The mask is 0x02, applied by the compile, so the new method must be current before that.
TEST_F(MethodListTest, SelectingInStopSwitchesTheValvesToTheNewStopMask) {
  UseMethods({"C", "B", "A"});
  host.state = kStopState;
  Start();
  list.SelectMethod(1);
  EXPECT_EQ(host.log, (Log{"erase", "compile", FakeHost::ApplyEntry(settings.Methods[1].StopValves)}));
  EXPECT_EQ(menu.items, (Items{{217, "&0 - A", false}, {218, "&1 - B", true}, {219, "&2 - C", false}}));
  ExpectConsistent();
}

TEST_F(MethodListTest, ChangingTheListDuringARunErasesTheCursorBeforeTheChart) {
  host.state = kRunState;
  Start();
  Answer(kDialogOk, "A");
  list.InsertMethod();
  // The erase has to come first, while the chart the cursor was drawn on still stands.
  EXPECT_EQ(host.log, (Log{"erase", "compile"}));
  EXPECT_EQ(host.state, kRunState);
}

TEST_F(MethodListTest, SelectingASlotOutsideTheListIsIgnored) {
  UseMethods({"B", "A"});
  Start();
  const auto before = Bytes(settings);
  // 2 is one past the last slot, 9 is a slot of the record behind the list, and -1 would index in
  // front of the array.
  for (const int slot : {2, 9, -1}) list.SelectMethod(slot);
  EXPECT_EQ(Bytes(settings), before);
  EXPECT_TRUE(host.log.empty());
  ExpectConsistent();
}

}  // namespace
}  // namespace sorvenna
