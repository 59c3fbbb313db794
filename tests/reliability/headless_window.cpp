/*
 * Runs the sequencer's logic in memory and checks the state it leaves behind. The constructor
 * copies the record and joins editor, method list and run controller through callbacks; Prepare
 * then sets the card address and fills the menu, and has to come before the first timer message.
 * Timer messages reach the run controller, whose valve masks come back through ApplyValveMask and
 * go by way of the driver and the bus to the card and its observer. Shutdown puts the address back
 * into the record and saves it. Violations and PanelShowsMethod only read, so they can be called
 * between steps.
 */
#include "reliability/headless_window.h"

#include <algorithm>

#include "display/chart.h"
#include "display/device_context.h"
#include "display/lamps.h"
#include "editor/command_ids.h"
#include "store/settings_file.h"

namespace sorvenna::reliability {

namespace {

// The menu item text holds "&", one digit, " - " and a name of 20 characters.
constexpr std::size_t kLongestItemText = 25;
constexpr int kReadingsPerTimerMessage = 12;

// The track holds 16-bit coordinates, so the chart's left and right edges must fit into them.
CursorTrack TrackOf(const ChartGeometry& geometry) {
  return {static_cast<std::int16_t>(geometry.ChartRect.left), static_cast<std::int16_t>(geometry.ChartRect.right),
          geometry.CursorTop, geometry.CursorBottom};
}

}  // namespace

// The counter moves before the read, so the value returned already includes the step. Reads of
// other ports leave the count alone.
std::uint16_t CountingBus::ReadWord(std::uint16_t port) {
  if (port == card_.Base()) {
    ++readings_;
    card_.Advance(countsPerReading);
  }
  return card_.ReadWord(port);
}

void CountingBus::WriteByte(std::uint16_t port, std::uint8_t value) {
  card_.WriteByte(port, value);
  // The sum is an int, so it is cut back to 16 bits to wrap as a port does: base 0xFFFF gives
  // latch port 1. Without the cast such a write would never match. The observer runs after the
  // card has taken the byte.
  if (onLatch && port == static_cast<std::uint16_t>(card_.Base() + 2)) onLatch(value, card_.Count());
}

// Members are built in the order the header declares them, so geometry is ready for the raster and
// the cursor track, and the editor for the list. The callbacks keep this pointer, so the object
// must stay where it was built. The clock steps before it answers: its first reading is 1,000,000
// ns.
HeadlessWindow::HeadlessWindow(const TSettings& loaded, ScreenSize screen)
    : settings(loaded),
      geometry(ChartGeometry::FromScreen(screen.width, screen.height)),
      raster(screen.width, screen.height, kFaceColour),
      list(settings, menu, dialogs, editor, *this,
           [this](ErrorKind kind) { ShowError(kind); }),
      run(driver, *this, settings, schedule, TrackOf(geometry), [this] { return clockNs += clockStepNs; }) {
  controls.report = [this](int id, Notification code) { editor.EditorCommand(id, code); };
  // The card sits where the record says the operator put it.
  card.PlaceCardAt(loaded.InterfaceAddress.Get());
}

void HeadlessWindow::Prepare() {
  // Comes first because refreshing the menu compiles the current method, which in the stop state
  // already writes its valves through the driver.
  driver.InterfaceAddress = settings.InterfaceAddress.Get();
  list.FillMethodMenu();
  list.RefreshMethodMenu();
  run.ApplyStoredWorkMode();
}

void HeadlessWindow::TimerMessage() {
  if (timerRunning) run.RunTick();
}

void HeadlessWindow::TimerMessageOver(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> readings;
  for (int i = 0; i < kReadingsPerTimerMessage; ++i) {
    // Dividing by 11 makes the twelve readings include both ends: from 0 to 5,500 they are 0, 500,
    // 1,000 and so on up to 5,500.
    readings.push_back(from + (to - from) * i / (kReadingsPerTimerMessage - 1));
  }
  card.QueueCounts(std::move(readings));
  card.SetCount(to);
  const long before = bus.CounterReadings();
  TimerMessage();
  // Readings the message did not take would come first in the next one.
  for (long left = kReadingsPerTimerMessage - (bus.CounterReadings() - before); left > 0; --left) {
    // Reads the card directly, past the bus, so the dropped readings are neither counted nor moved
    // on by countsPerReading. With the timer stopped all twelve are dropped.
    card.ReadWord(card.Base());
  }
}

int HeadlessWindow::Shutdown(const std::filesystem::path& startDir) {
  // Must precede the save, or the file would keep the old address if the driver's was changed
  // meanwhile.
  settings.InterfaceAddress.Set(driver.InterfaceAddress);
  return SaveSettings(startDir, settings);
}

void HeadlessWindow::ApplyValveMask(std::uint8_t mask) {
  driver.WriteValves(mask);
  // The first mask is drawn even if it is 0, since lastMask also starts at 0 and would make it
  // look unchanged. Only the drawing is skipped; the latch is written each time.
  if (!lampsOnlyOnChange || masksApplied == 0 || mask != lastMask) DrawLamps(raster, mask);
  ++masksApplied;
  lastMask = mask;
}

void HeadlessWindow::InvertCursor(const CursorRect& rect) {
  DeviceContext dc(raster);
  dc.InvertRect({rect.left, rect.top, rect.right, rect.bottom});
}

void HeadlessWindow::ShowError(ErrorKind kind) {
  ++(kind == ErrorKind::Interface ? interfaceErrors : limitErrors);
}

void HeadlessWindow::CompileSchedule() {
  const TMethod& method = settings.CurrentMethodRecord();
  // The qualified name is needed: inside the class, the member of the same name hides the free
  // function.
  schedule = sorvenna::CompileSchedule(method, static_cast<std::int16_t>(geometry.ChartRect.left),
                                       static_cast<std::int16_t>(geometry.ChartRect.right));
  DrawChart(raster, geometry, schedule, method, kFaceColour);
  ++compiles;
  // When stopped, paused or cleaning, the valves follow an edited mask at once. In other states
  // they are left to the run controller.
  switch (run.RunState()) {
    case kStopState: ApplyValveMask(method.StopValves); break;
    case kPauseState: ApplyValveMask(method.PauseValves); break;
    case kCleanState: ApplyValveMask(method.CleanValves); break;
    default: break;
  }
}

std::vector<std::string> HeadlessWindow::Violations() const {
  std::vector<std::string> found;
  if (settings.LastMethod >= kMethodSlots) found.push_back("LastMethod outside the slots");
  if (settings.CurrentMethod > settings.LastMethod) found.push_back("CurrentMethod above LastMethod");
  if (run.NextEvent() >= kEventEntries) found.push_back("NextEvent at " + std::to_string(run.NextEvent()));
  if (!schedule.EventTimes[kEventEntries - 1].IsZero() || schedule.EventStates[kEventEntries - 1] != 0) {
    found.push_back("the table's last entry is not the end marker");
  }
  if (menu.Faults() != 0) found.push_back(std::to_string(menu.Faults()) + " menu calls named a missing item");
  const std::vector<MemoryMenuItem>& items = menu.Items();
  if (items.size() != settings.LastMethod + 1u) {
    found.push_back("menu holds " + std::to_string(items.size()) + " method items");
    // With a wrong number of items the rows no longer match slots, so checking them one by one
    // would only add misleading texts.
    return found;
  }
  for (std::size_t row = 0; row < items.size(); ++row) {
    const MemoryMenuItem& item = items[row];
    // The menu lists the slots from the highest down: with LastMethod 1, row 0 is slot 1 and row 1
    // is slot 0.
    const int slot = settings.LastMethod - static_cast<int>(row);
    if (item.command != MethodCommand(slot)) found.push_back("menu row " + std::to_string(row) + " out of order");
    if (item.text.size() > kLongestItemText) found.push_back("menu text too long: " + item.text);
    // Compared on every row, so both a missing mark and an extra one are found.
    if (item.checked != (slot == settings.CurrentMethod)) {
      found.push_back("check mark wrong on row " + std::to_string(row));
    }
  }
  return found;
}

bool HeadlessWindow::PanelShowsMethod() const {
  const TMethod& method = settings.CurrentMethodRecord();
  bool same = controls.GetText(kMethodNameText) == method.Name.View() &&
              controls.GetText(kDescriptionEdit) == method.Description.View() &&
              controls.GetText(kCycleCountEdit) == std::to_string(method.CycleCount.Get()) &&
              controls.GetText(kCycleTimeEdit) == CycleTimeText(method.CycleTime);
  for (int valve = 0; valve < kValves; ++valve) {
    same = same && controls.GetText(TimeEditId(valve)) ==
                       method.ValveTimes[static_cast<std::size_t>(valve)].View();
  }
  const std::uint8_t masks[kMaskColumns] = {method.StopValves, method.PauseValves, method.CleanValves};
  for (int column = 0; column < kMaskColumns; ++column) {
    for (int valve = 0; valve < kValves; ++valve) {
      // Only the bits that have a box are compared: a stored 0xF5 ends in 0101, so valves 1 and 3
      // are expected to be checked and the upper four bits do not matter.
      same = same && controls.IsChecked(MaskBoxId(column, valve)) == (((masks[column] >> valve) & 1) != 0);
    }
  }
  return same;
}

}  // namespace sorvenna::reliability
