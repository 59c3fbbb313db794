#include "support/headless_window.h"

#include <algorithm>
#include <utility>

#include "editor/method_editor.h"
#include "ui/command_ids.h"

namespace sorvenna::reliability {

namespace {

// The menu item text holds "&", one digit, " - " and a name of 20 characters.
constexpr std::size_t kLongestItemText = 25;
constexpr int kReadingsPerTimerMessage = 12;

}  // namespace

static_assert(HeadlessWindow::kStatusTextId == kStatusText);

std::uint16_t CountingBus::ReadWord(std::uint16_t port) {
  if (port == card_.Base()) {
    ++readings_;
    // The counter moves before the read below, so the value returned already includes this step.
    card_.Advance(countsPerReading);
  }
  return card_.ReadWord(port);
}

void CountingBus::WriteByte(std::uint16_t port, std::uint8_t value) {
  card_.WriteByte(port, value);
  // The observer is called after the write has reached the card, and only for the port two above
  // the base.
  if (onLatch && port == static_cast<std::uint16_t>(card_.Base() + 2)) onLatch(value, card_.Count());
}

HeadlessWindow::HeadlessWindow(const std::filesystem::path& startDir, ScreenSize screen)
    : ownRaster_(std::in_place, screen.width, screen.height, kFaceColour),
      raster(*ownRaster_),
      sequencer(PartsFor(startDir, screen)) {
  // Connected in the body, when the sequencer the callback uses has been built.
  controls.report = [this](int id, Notification code) { sequencer.ControlNotification(id, code); };
}

HeadlessWindow::HeadlessWindow(const std::filesystem::path& startDir, ScreenSize screen, Raster& clientArea,
                               std::optional<RecordOptions> record)
    : raster(clientArea), sequencer(PartsFor(startDir, screen, std::move(record))) {
  raster.Fill({0, 0, raster.Width(), raster.Height()}, kFaceColour);
  controls.report = [this](int id, Notification code) { sequencer.ControlNotification(id, code); };
}

SequencerParts HeadlessWindow::PartsFor(const std::filesystem::path& startDir, ScreenSize screen,
                                        std::optional<RecordOptions> record) {
  // The sequencer is the last member declared, so the members handed over here are built before it
  // and outlive it.
  return SequencerParts{bus,
                        raster,
                        ChartGeometry::FromScreen(screen.width, screen.height),
                        controls,
                        menu,
                        dialogs,
                        services,
                        [this] { return clockNs += clockStepNs; },
                        startDir,
                        std::move(record)};
}

int HeadlessWindow::Prepare() {
  const int code = sequencer.Prepare().code;
  if (code == 0) card.PlaceCardAt(View().CardAddress());
  return code;
}

void HeadlessWindow::TimerMessage() {
  if (services.timerRunning) sequencer.TimerTick();
}

void HeadlessWindow::TimerMessageOver(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> readings;
  for (int i = 0; i < kReadingsPerTimerMessage; ++i) {
    // Dividing by 11 makes the first reading `from` and the twelfth `to`: from 0 to 5500 they are
    // 0, 500, 1000 and so on up to 5500.
    readings.push_back(from + (to - from) * i / (kReadingsPerTimerMessage - 1));
  }
  card.QueueCounts(std::move(readings));
  card.SetCount(to);
  const long before = bus.CounterReadings();
  TimerMessage();
  // Readings the message did not take would come first in the next one.
  for (long left = kReadingsPerTimerMessage - (bus.CounterReadings() - before); left > 0; --left) {
    // Read from the card directly, so that CounterReadings stays as it was and countsPerReading
    // adds nothing. With the timer stopped the message takes no reading and all twelve are dropped
    // here.
    card.ReadWord(card.Base());
  }
}

std::vector<std::string> HeadlessWindow::Violations() const {
  std::vector<std::string> found;
  const TSettings& settings = Settings();
  if (settings.LastMethod >= kMethodSlots) found.push_back("LastMethod outside the slots");
  if (settings.CurrentMethod > settings.LastMethod) found.push_back("CurrentMethod above LastMethod");
  if (Run().NextEvent() >= kEventEntries) found.push_back("NextEvent at " + std::to_string(Run().NextEvent()));
  if (!Table().EventTimes[kEventEntries - 1].IsZero() || Table().EventStates[kEventEntries - 1] != 0) {
    found.push_back("the table's last entry is not the end marker");
  }
  // Equal marks mean both items are checked or neither is.
  if (menu.IsChecked(kPrecisionWorkCommand) == menu.IsChecked(kCommonWorkCommand)) {
    found.push_back("the work-mode marks are not on exactly one item");
  }
  if (menu.Faults() != 0) found.push_back(std::to_string(menu.Faults()) + " menu calls named a missing item");
  const std::vector<MemoryMenuItem>& items = menu.Items();
  // LastMethod is an index, so a value of 4 calls for five items. On a mismatch the function
  // returns early, as rows could not be paired with slots.
  if (items.size() != settings.LastMethod + 1u) {
    found.push_back("menu holds " + std::to_string(items.size()) + " method items");
    return found;
  }
  for (std::size_t row = 0; row < items.size(); ++row) {
    const MemoryMenuItem& item = items[row];
    // The menu lists the slots backwards: with LastMethod 4, row 0 is slot 4 and row 4 is slot 0.
    const int slot = settings.LastMethod - static_cast<int>(row);
    if (item.command != MethodCommand(slot)) found.push_back("menu row " + std::to_string(row) + " out of order");
    if (item.text.size() > kLongestItemText) found.push_back("menu text too long: " + item.text);
    if (item.checked != (slot == settings.CurrentMethod)) {
      found.push_back("check mark wrong on row " + std::to_string(row));
    }
  }
  return found;
}

bool HeadlessWindow::PanelShowsMethod() const {
  const TMethod& method = Method();
  bool same = controls.GetText(kMethodNameText) == method.Name.View() &&
              controls.GetText(kDescriptionEdit) == method.Description.View() &&
              controls.GetText(kCycleCountEdit) == std::to_string(method.CycleCount.Get()) &&
              controls.GetText(kCycleTimeEdit) == CycleTimeText(method.CycleTime);
  for (int valve = 0; valve < kValves; ++valve) {
    same = same && controls.GetText(TimeEditId(valve)) == method.ValveTimes[static_cast<std::size_t>(valve)].View();
  }
  // The order must match the column numbers MaskBoxId takes: stop, pause, clean.
  const std::uint8_t masks[kMaskColumns] = {method.StopValves, method.PauseValves, method.CleanValves};
  for (int column = 0; column < kMaskColumns; ++column) {
    for (int valve = 0; valve < kValves; ++valve) {
      // Bit number `valve` of the mask decides the box, so mask 6 expects valves 1 and 2 checked
      // and the others clear.
      same = same && controls.IsChecked(MaskBoxId(column, valve)) == (((masks[column] >> valve) & 1) != 0);
    }
  }
  return same;
}

}  // namespace sorvenna::reliability

namespace sorvenna::reliability {

// The window takes its start folder from dir, which is declared before it and so exists already.
// The settings file must be written before Prepare, which loads it.
StartedProgram::StartedProgram(const TSettings& settings, ScreenSize screen) : window(dir.Path(), screen) {
  WriteBytes(dir.SettingsFile(), ImageOf(settings));
  prepared = window.Prepare();
}

}  // namespace sorvenna::reliability
