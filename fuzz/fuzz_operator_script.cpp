// An operator at the window, as a script. The input picks one of the seed
// records, changes a few of its bytes as a foreign file may have them, says
// whether the card sits at the stored address, and then lists what the
// operator does: menu items and buttons, Insert and Delete with typed names,
// typed text and focus changes at every edit, mask boxes, the work mode, the
// address dialog, the card taken away or put elsewhere, repaints, timer
// messages over a counter that runs forward, stands still, goes back or
// wraps, and at last perhaps Exit with its save.
//
// The program is the Qt-free Sequencer of the tests' HeadlessWindow over a
// small raster (the script can ask for a large one); nothing touches a file
// but the save. After every step: no index outside the table, the record and
// the menu agree, the work-mode marks follow the record, the run is in one
// of its four states (or none before the first), the timer runs exactly in
// Run, the lamps and the latch show the mask last written; each step that
// changes the record checks what it changed; no timer message allocates.

#include <sanitizer/allocator_interface.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "card/address_choices.h"
#include "display/lamps.h"
#include "editor/method_editor.h"
#include "editor/method_list.h"
#include "seed_records.h"
#include "store/file_calls.h"
#include "store/number_text.h"
#include "store/settings_file.h"
#include "support/headless_window.h"
#include "target_support.h"
#include "ui/command_ids.h"

namespace {

namespace rel = sorvenna::reliability;
using sorvenna::Float48;
using sorvenna::TMethod;
using sorvenna::TSettings;
using sorvenna::fuzz::Require;

constexpr int kMaxSteps = 64;
constexpr int kMaxPokes = 7;
// The chart is laid out for the old program's VGA screen. Unless the script
// asks for the whole screen, the window's client area is a corner of it, as
// a window not maximised has: the lamps and the chart's first rows and
// columns are drawn, the rest is clipped.
constexpr rel::ScreenSize kScreen{640, 480};
constexpr rel::ScreenSize kSmallClientArea{100, 300};

constexpr std::int64_t kWrapCounts = std::int64_t{1} << 32;

// ---- Allocations inside a timer message, seen through the allocator's hooks

bool g_inTimerMessage = false;
long g_timerAllocations = 0;

void CountAllocation(const volatile void*, std::size_t) {
  if (g_inTimerMessage) ++g_timerAllocations;
}
void IgnoreFree(const volatile void*) {}

// ---- The run record's disk, in memory: every file takes every byte

struct RecordDisk {
  int files = 0;
  long bytes = 0;
  char lastByte = '\n';
} g_recordDisk;

constexpr int kFirstRecordFd = 1'000'000;

int RecordOpen(int, const char*, int, mode_t) { return kFirstRecordFd + g_recordDisk.files++; }
ssize_t RecordWrite(int, const void* buffer, std::size_t count) {
  if (count > 0) g_recordDisk.lastByte = static_cast<const char*>(buffer)[count - 1];
  g_recordDisk.bytes += static_cast<long>(count);
  return static_cast<ssize_t>(count);
}
int RecordStat(int, struct stat* info) {
  *info = {};
  info->st_nlink = 1;
  return 0;
}
int RecordSync(int) { return 0; }
int RecordClose(int) { return 0; }

// A record file is created, appended to, looked at, synced and closed;
// nothing else.
const sorvenna::FileCalls kRecordDiskCalls{
    .OpenAt = RecordOpen, .Write = RecordWrite, .Sync = RecordSync, .Close = RecordClose, .Stat = RecordStat};

sorvenna::RecordOptions RecordInMemory() {
  return {.folder = "/sorvenna-fuzz-records",
          .card = "simulated",
          .wallClock = [] { return std::chrono::system_clock::time_point{}; },
          .calls = &kRecordDiskCalls};
}

// ---- Reading the script

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t Word() {
    const std::uint8_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  // A length byte and that many bytes (fewer at the end of the input).
  std::string Text() {
    const std::size_t length = std::min<std::size_t>(Byte(), size_ - std::min(pos_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// The text a field keeps of `text`: up to its first NUL, at most `limit`.
std::string_view Kept(std::string_view text, std::size_t limit) {
  return text.substr(0, std::min(text.find('\0'), limit));
}

bool SameRecord(const TSettings& a, const TSettings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameMethod(const TMethod& a, const TMethod& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct EditOfScript {
  int id;
  std::size_t typingLimit;
};
constexpr std::array<EditOfScript, 7> kEdits{{{sorvenna::kDescriptionEdit, sorvenna::kDescriptionEditLimit},
                                              {sorvenna::TimeEditId(0), sorvenna::kTimeEditLimit},
                                              {sorvenna::TimeEditId(1), sorvenna::kTimeEditLimit},
                                              {sorvenna::TimeEditId(2), sorvenna::kTimeEditLimit},
                                              {sorvenna::TimeEditId(3), sorvenna::kTimeEditLimit},
                                              {sorvenna::kCycleTimeEdit, sorvenna::kCycleTimeEditLimit},
                                              {sorvenna::kCycleCountEdit, sorvenna::kCycleCountEditLimit}}};

constexpr std::array<int, 21> kMenuCommands{sorvenna::kRunCommand,
                                            sorvenna::kStopCommand,
                                            sorvenna::kPauseCommand,
                                            sorvenna::kCleanCommand,
                                            sorvenna::kInsertMethodCommand,
                                            sorvenna::kDeleteMethodCommand,
                                            sorvenna::kInterfaceSetupCommand,
                                            sorvenna::kPrecisionWorkCommand,
                                            sorvenna::kCommonWorkCommand,
                                            sorvenna::kHelpIndexCommand,
                                            sorvenna::kAboutCommand,
                                            sorvenna::MethodCommand(0),
                                            sorvenna::MethodCommand(1),
                                            sorvenna::MethodCommand(2),
                                            sorvenna::MethodCommand(3),
                                            sorvenna::MethodCommand(4),
                                            sorvenna::MethodCommand(5),
                                            sorvenna::MethodCommand(6),
                                            sorvenna::MethodCommand(7),
                                            sorvenna::MethodCommand(8),
                                            sorvenna::MethodCommand(9)};

enum class Step : std::uint8_t {
  Menu,
  Button,
  Insert,
  Delete,
  Type,
  Focus,
  MaskBox,
  Timer,
  Address,
  Card,
  Repaint,
  Exit
};
constexpr int kStepKinds = static_cast<int>(Step::Exit) + 1;

enum class Counter : std::uint8_t { Forward, Stuck, Backwards, Wrap, Leap };
constexpr int kCounterKinds = static_cast<int>(Counter::Leap) + 1;

class Operator {
 public:
  Operator(const TSettings& record, std::uint8_t setup);
  // One step of the script; false once the program has ended.
  bool Step(Script& script);

 private:
  rel::HeadlessWindow& W() { return window_; }
  const TSettings& Record() const { return window_.Settings(); }
  bool CardAnswers();

  void MenuCommand(int command, std::optional<rel::ScriptedDialogs::Answer> answer);
  void WorkCommand(int command, bool button);
  void SelectMethod(int slot);
  void InsertMethod(std::optional<rel::ScriptedDialogs::Answer> answer);
  void DeleteMethod(std::optional<rel::ScriptedDialogs::Answer> answer);
  void Type(const EditOfScript& edit, const std::string& text);
  void Focus(const EditOfScript& edit, bool gained);
  void ClickMaskBox(int box);
  void TimerMessages(Counter counter, std::uint8_t amount, int messages);
  void TimerMessage();
  void AddressDialog(int listIndex, bool ok);
  void MoveCard(std::uint8_t where);
  void Exit();

  void CheckInvariants();
  void CheckLamps();

  rel::HeadlessWindow window_;
  const bool recorded_;
  bool stateEntered_ = false;
  // What the address dialog will do the next time it opens.
  int listIndex_ = -1;
  bool listOk_ = false;
};

// The two client areas live as long as the fuzzer: a new window's raster
// is only filled again.
sorvenna::Raster& ClientArea(bool wholeScreen) {
  static sorvenna::Raster small(kSmallClientArea.width, kSmallClientArea.height, rel::kFaceColour);
  static sorvenna::Raster whole(kScreen.width, kScreen.height, rel::kFaceColour);
  return wholeScreen ? whole : small;
}

// The set-up byte: bit 0 the card 8 above the stored address, bit 1 the
// runs recorded, bit 2 the whole screen.
Operator::Operator(const TSettings& record, std::uint8_t setup)
    : window_(sorvenna::fuzz::MemoryScratchDir().Path(), kScreen, ClientArea((setup & 4) != 0),
              (setup & 2) != 0 ? std::optional(RecordInMemory()) : std::nullopt),
      recorded_((setup & 2) != 0) {
  const bool cardElsewhere = (setup & 1) != 0;
  window_.clockStepNs = 5'000'000;
  // The test card's log of writes grows in the test card, not the program:
  // it gets its room before any timer message is counted.
  window_.card.ReserveWrites(4096);
  window_.services.addressDialog = [this](sorvenna::InterfaceCard& card) {
    sorvenna::AddressDialogLogic dialog(card);
    dialog.Prepare();
    dialog.OnListNotification(listIndex_);
    if (listOk_) dialog.Ok();
  };
  window_.sequencer.PrepareWith(record);
  const std::uint16_t stored = window_.View().CardAddress();
  window_.card.PlaceCardAt(cardElsewhere ? static_cast<std::uint16_t>(stored + 8) : stored);
  CheckInvariants();
}

// The test card answers where the program looks for it.
bool Operator::CardAnswers() {
  const auto identification = static_cast<std::uint16_t>(window_.View().CardAddress() + 1);
  return window_.card.ReadByte(identification) == sorvenna::kCardIdentification;
}

bool Operator::Step(Script& script) {
  window_.card.ClearWrites();
  window_.dialogs.answers.clear();
  const auto answer = [&]() -> rel::ScriptedDialogs::Answer {
    const int result = (script.Byte() & 1) != 0 ? sorvenna::kDialogCancel : sorvenna::kDialogOk;
    return {result, script.Text()};
  };
  switch (static_cast<enum Step>(script.Byte() % kStepKinds)) {
    case Step::Menu: MenuCommand(kMenuCommands[script.Byte() % kMenuCommands.size()], std::nullopt); break;
    case Step::Button: WorkCommand(sorvenna::kRunButton + script.Byte() % 4, true); break;
    case Step::Insert: InsertMethod(answer()); break;
    case Step::Delete: DeleteMethod(answer()); break;
    case Step::Type: {
      const EditOfScript& edit = kEdits[script.Byte() % kEdits.size()];
      Type(edit, script.Text());
      break;
    }
    case Step::Focus: {
      const std::uint8_t which = script.Byte();
      Focus(kEdits[which % kEdits.size()], (which & 0x80) != 0);
      break;
    }
    case Step::MaskBox: ClickMaskBox(script.Byte() % (sorvenna::kMaskColumns * sorvenna::kValves)); break;
    case Step::Timer: {
      const std::uint8_t how = script.Byte();
      TimerMessages(static_cast<Counter>(how % kCounterKinds), script.Byte(), 1 + (how >> 4) % 8);
      break;
    }
    case Step::Address: {
      const std::uint8_t how = script.Byte();
      AddressDialog(how % 9 == 8 ? -1 : how % 9, (how & 0x80) == 0);
      break;
    }
    case Step::Card: MoveCard(script.Byte()); break;
    case Step::Repaint: window_.sequencer.DrawChart(); break;
    case Step::Exit: Exit(); return false;
  }
  CheckInvariants();
  return true;
}

void Operator::MenuCommand(int command, std::optional<rel::ScriptedDialogs::Answer> answer) {
  if (command >= sorvenna::kRunCommand && command <= sorvenna::kCleanCommand) {
    WorkCommand(command, false);
  } else if (command == sorvenna::kInsertMethodCommand) {
    InsertMethod(answer);
  } else if (command == sorvenna::kDeleteMethodCommand) {
    DeleteMethod(answer);
  } else if (sorvenna::IsMethodCommand(command)) {
    SelectMethod(sorvenna::MethodSlotOfCommand(command));
  } else {
    if (command == sorvenna::kInterfaceSetupCommand) {
      listIndex_ = -1;  // the dialog opened and closed again
      listOk_ = false;
    }
    const TSettings before = Record();
    W().Command(command);
    if (command == sorvenna::kPrecisionWorkCommand || command == sorvenna::kCommonWorkCommand) {
      Require(Record().PrecisionWork == (command == sorvenna::kPrecisionWorkCommand ? 1 : 0), "work mode stored");
    } else {
      Require(SameRecord(before, Record()), "help, about or a cancelled dialog changed the record");
    }
  }
}

// Stop, Pause and Clean take their state and write their mask; Run starts
// the timer and the first cycle; without the card every one is refused.
void Operator::WorkCommand(int command, bool button) {
  const bool answers = CardAnswers();
  const std::int16_t before = W().State();
  const int errors = W().services.interfaceErrors;
  const int beeps = W().services.beeps;
  // Run restarts the card's counter: time 0 of the run.
  if (command == sorvenna::kRunCommand && answers) W().card.SetCount(0);
  if (button) {
    W().sequencer.ControlNotification(command, sorvenna::Notification::Clicked);
  } else {
    W().Command(command);
  }
  if (!answers) {
    Require(W().State() == before && W().services.interfaceErrors == errors + 1,
            "a work command without the card changes nothing but shows the error");
    return;
  }
  stateEntered_ = true;
  const TMethod& method = W().Method();
  // In precision work the run's first spell comes at once; a method without
  // a cycle time ends in it.
  if (command == sorvenna::kRunCommand && W().State() == sorvenna::kStopState) {
    Require(Record().PrecisionWork != 0 && !(method.CycleTime.Value() > 0.0L), "only a run without time ends at once");
    Require(W().LastMask() == method.StopValves && W().services.beeps == beeps + 1, "the run ended with Stop");
    return;
  }
  Require(W().State() == command, "a work command takes its state");
  const std::uint8_t masks[] = {W().Table().EventStates[0], method.StopValves, method.PauseValves, method.CleanValves};
  Require(W().LastMask() == masks[command - sorvenna::kRunCommand], "a work command writes its mask");
}

void Operator::SelectMethod(int slot) {
  const TSettings before = Record();
  W().Command(sorvenna::MethodCommand(slot));
  if (slot > before.LastMethod) {
    Require(SameRecord(before, Record()), "a method item past the list changes nothing");
    return;
  }
  Require(Record().CurrentMethod == slot && W().PanelShowsMethod(), "the method selected is shown");
}

void Operator::InsertMethod(std::optional<rel::ScriptedDialogs::Answer> answer) {
  const TSettings before = Record();
  const int limitErrors = W().services.limitErrors;
  if (answer) W().dialogs.answers.push_back(*answer);
  W().Command(sorvenna::kInsertMethodCommand);
  if (before.LastMethod == sorvenna::kMethodSlots - 1) {
    Require(W().services.limitErrors == limitErrors + 1 && SameRecord(before, Record()), "Insert past ten methods");
    return;
  }
  if (!answer || answer->result != sorvenna::kDialogOk) {
    Require(SameRecord(before, Record()), "a cancelled Insert changed the record");
    return;
  }
  const TSettings& after = Record();
  Require(after.LastMethod == before.LastMethod + 1 && after.CurrentMethod == 0, "Insert selects the new method");
  Require(after.Methods[0].Name.View() == Kept(answer->typed, sorvenna::kDialogEditLimit), "Insert names it as typed");
  for (int k = 1; k <= after.LastMethod; ++k) {
    Require(SameMethod(after.Methods[static_cast<std::size_t>(k)], before.Methods[static_cast<std::size_t>(k - 1)]),
            "Insert moves every method down one slot");
  }
  Require(W().PanelShowsMethod(), "the inserted method is shown");
}

void Operator::DeleteMethod(std::optional<rel::ScriptedDialogs::Answer> answer) {
  const TSettings before = Record();
  if (answer) W().dialogs.answers.push_back(*answer);
  W().Command(sorvenna::kDeleteMethodCommand);
  std::optional<std::int32_t> number;
  if (answer && answer->result == sorvenna::kDialogOk) {
    number = sorvenna::ParseWholeNumber(std::string_view(answer->typed).substr(0, sorvenna::kDialogEditLimit));
  }
  if (before.LastMethod == 0 || !number || *number < 0 || *number > before.LastMethod) {
    Require(SameRecord(before, Record()), "a Delete that names no method changed the record");
    return;
  }
  const TSettings& after = Record();
  const int removed = before.LastMethod - *number;
  Require(after.LastMethod == before.LastMethod - 1, "Delete removes one method");
  for (int k = 0; k <= after.LastMethod; ++k) {
    const int from = k < removed ? k : k + 1;
    Require(SameMethod(after.Methods[static_cast<std::size_t>(k)], before.Methods[static_cast<std::size_t>(from)]),
            "Delete closes the gap");
  }
  Require(after.CurrentMethod == std::min<int>(before.CurrentMethod, after.LastMethod),
          "the selection stays in the list");
  Require(W().PanelShowsMethod(), "after Delete the panel shows the method selected");
}

void Operator::Type(const EditOfScript& edit, const std::string& text) {
  const std::string typed = text.substr(0, edit.typingLimit);
  const TMethod before = W().Method();
  W().controls.Type(edit.id, typed);
  const TMethod& after = W().Method();
  if (edit.id == sorvenna::kDescriptionEdit) {
    Require(after.Description.View() == Kept(typed, sorvenna::kStoredDescriptionChars), "description stored as typed");
  } else if (edit.id == sorvenna::kCycleTimeEdit) {
    const auto value = sorvenna::ParseRealNumber(typed);
    const auto stored = value ? Float48::TryEncode(*value) : std::nullopt;
    const bool takes = stored && stored->Value() > 0.0L;
    Require(after.CycleTime == (takes ? *stored : before.CycleTime), "cycle time taken only when it converts");
  } else if (edit.id == sorvenna::kCycleCountEdit) {
    const auto count = sorvenna::ParseWholeNumber(typed);
    const bool takes = count && *count >= 1 && *count <= 32767;
    Require(after.CycleCount.Get() == (takes ? *count : before.CycleCount.Get()), "count taken only when it converts");
  } else {
    const auto& field = after.ValveTimes[static_cast<std::size_t>(edit.id - sorvenna::kFirstTimeEdit)];
    Require(field.View() == Kept(typed, sorvenna::kStoredValveTimesChars), "phase list stored as typed");
  }
}

void Operator::Focus(const EditOfScript& edit, bool gained) {
  const TMethod before = W().Method();
  W().controls.Focus(edit.id, gained ? sorvenna::Notification::FocusGained : sorvenna::Notification::FocusLost);
  if (edit.id == sorvenna::kCycleTimeEdit) {
    Require(SameMethod(before, W().Method()), "a focus change at the cycle time changed the method");
  }
}

void Operator::ClickMaskBox(int box) {
  const int column = box / sorvenna::kValves;
  const int valve = box % sorvenna::kValves;
  const int id = sorvenna::MaskBoxId(column, valve);
  W().controls.Click(id);
  const TMethod& method = W().Method();
  const std::uint8_t masks[] = {method.StopValves, method.PauseValves, method.CleanValves};
  const std::uint8_t mask = masks[column];
  Require(((mask >> valve) & 1) == (W().controls.IsChecked(id) ? 1 : 0), "the mask bit follows its box");
  if (W().State() == sorvenna::kStopState + column) Require(W().LastMask() == mask, "the state's new mask written");
}

void Operator::TimerMessages(Counter counter, std::uint8_t amount, int messages) {
  rel::CountingBus& bus = W().bus;
  sorvenna::TestCard& card = W().card;
  bus.countsPerReading = 0;
  switch (counter) {
    case Counter::Forward: bus.countsPerReading = amount; break;
    case Counter::Stuck: break;
    case Counter::Backwards: bus.countsPerReading = -(amount % 8); break;
    case Counter::Wrap: {
      // Just before the next multiple of 2^31: the sign flips or the 32 bits wrap.
      const std::int64_t half = kWrapCounts / 2;
      card.SetCount((card.Count() / half + 1) * half - amount * 64);
      bus.countsPerReading = 1 + amount % 32;
      break;
    }
    case Counter::Leap: break;
  }
  for (int i = 0; i < messages; ++i) {
    switch (counter) {
      case Counter::Forward:
      case Counter::Wrap: card.Advance(rel::kTimerPeriodCounts); break;
      case Counter::Stuck: break;
      case Counter::Backwards: card.Advance(-std::int64_t{amount} * 100); break;
      case Counter::Leap: card.Advance((std::int64_t{amount} + 1) << 16); break;
    }
    TimerMessage();
  }
  bus.countsPerReading = 0;
}

void Operator::TimerMessage() {
  if (!W().TimerRunning()) return;
  W().card.ClearWrites();
  g_timerAllocations = 0;
  g_inTimerMessage = true;
  W().sequencer.TimerTick();
  g_inTimerMessage = false;
  // The run record turns the spell's rows into text once the spell is over,
  // and may allocate then.
  Require(recorded_ || g_timerAllocations == 0, "a timer message allocated");
  CheckInvariants();
}

void Operator::AddressDialog(int listIndex, bool ok) {
  const std::uint16_t before = W().View().CardAddress();
  listIndex_ = listIndex;
  listOk_ = ok;
  W().Command(sorvenna::kInterfaceSetupCommand);
  const bool chosen = ok && listIndex >= 0;
  Require(W().View().CardAddress() == (chosen ? sorvenna::AddressChoices[static_cast<std::size_t>(listIndex)] : before),
          "the address dialog sets the address chosen, or none");
  Require(W().card.Writes().empty(), "the address dialog wrote to a port");
}

void Operator::MoveCard(std::uint8_t where) {
  if (where % 3 == 0) {
    W().card.RemoveCard();
  } else if (where % 3 == 1) {
    W().card.PlaceCardAt(W().View().CardAddress());
  } else {
    W().card.PlaceCardAt(sorvenna::AddressChoices[(where / 3) % sorvenna::AddressChoices.size()]);
  }
}

// Exit, and the window's shutdown with its save: the file then holds the
// record with the card's address.
void Operator::Exit() {
  const int exits = W().services.exits;
  W().Command(sorvenna::kExitCommand);
  Require(W().services.exits == exits + 1, "Exit asks the window to close");
  Require(W().Shutdown() == 0, "the save at exit went through");
  Require(!W().TimerRunning(), "the timer is killed before the save");
  Require(Record().InterfaceAddress.Get() == W().View().CardAddress(), "the address saved");
  const sorvenna::LoadResult saved = sorvenna::LoadSettings(sorvenna::fuzz::MemoryScratchDir().Path());
  Require(saved.errorCode == 0 && SameRecord(saved.settings, Record()), "the file holds the record at exit");
}

void Operator::CheckInvariants() {
  const std::vector<std::string> violations = W().Violations();
  for (const std::string& text : violations) std::fprintf(stderr, "%s\n", text.c_str());
  Require(violations.empty(), "record, table and menu");
  const sorvenna::RunStateCode state = W().State();
  const bool known = state == sorvenna::kRunState || state == sorvenna::kStopState || state == sorvenna::kPauseState ||
                     state == sorvenna::kCleanState;
  Require(known || (!stateEntered_ && state == sorvenna::kNoState), "the run in one of its four states");
  Require(W().TimerRunning() == (state == sorvenna::kRunState), "the timer runs exactly in Run");
  Require(W().menu.IsChecked(sorvenna::kPrecisionWorkCommand) == (Record().PrecisionWork != 0),
          "the work-mode mark follows the record");
  if (recorded_) {
    Require(g_recordDisk.lastByte == '\n', "the record holds whole lines once a spell is over");
    Require(W().Status().rfind("Record", 0) != 0, "the record reported a failure of a disk that never fails");
  }
  CheckLamps();
}

// The lamps show the mask last written, and so does the latch at the
// program's address when this step wrote one.
void Operator::CheckLamps() {
  const std::optional<std::uint8_t> mask = W().View().LastMask();
  if (!mask) return;
  for (int lamp = 0; lamp < sorvenna::kLampCount; ++lamp) {
    const sorvenna::PixelRect box = sorvenna::LampBox(lamp);
    const sorvenna::Rgb colour = ((*mask >> lamp) & 1) != 0 ? sorvenna::kRedLamp : sorvenna::kGreenLamp;
    Require(W().raster.PixelAt((box.left + box.right) / 2, (box.top + box.bottom) / 2) == colour.Pixel(),
            "a lamp shows another mask");
  }
  const auto latch = static_cast<std::uint16_t>(W().View().CardAddress() + 2);
  const auto& writes = W().card.Writes();
  const auto last = std::find_if(writes.rbegin(), writes.rend(), [&](const auto& w) { return w.port == latch; });
  if (last != writes.rend()) Require(last->value == *mask, "the latch holds another mask than the lamps");
}

// The record of the script's first bytes: a seed, a few bytes changed.
TSettings RecordOfScript(Script& script, std::uint8_t header) {
  const auto& seeds = sorvenna::fuzz::SeedRecords();
  TSettings record = seeds[header % seeds.size()].settings;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
  const int pokes = script.Byte() % (kMaxPokes + 1);
  for (int i = 0; i < pokes; ++i) {
    const std::size_t offset = script.Word() % sizeof record;
    bytes[offset] = script.Byte();
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
  // The count must see an allocation, or "no allocation" would hold trivially.
  g_inTimerMessage = true;
  const std::string probe(100, 'x');
  g_inTimerMessage = false;
  Require(g_timerAllocations > 0 && !probe.empty(), "the allocator's hooks count allocations");
  g_timerAllocations = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  const std::uint8_t header = script.Byte();
  const std::uint8_t setup = script.Byte();
  const TSettings record = RecordOfScript(script, header);
  g_recordDisk = {};
  Operator op(record, setup);
  for (int step = 0; step < kMaxSteps && !script.Done(); ++step) {
    if (!op.Step(script)) break;
  }
  return 0;
}
