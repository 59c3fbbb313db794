#include "editor/method_editor.h"

#include <cmath>
#include <optional>

#include "store/number_text.h"
#include "ui/command_ids.h"

namespace sorvenna {

namespace {

// The mask boxes' columns, left to right.
constexpr RunStateCode kColumnStates[kMaskColumns] = {kStopState, kPauseState, kCleanState};
static_assert(kStopColumn == 0 && kPauseColumn == 1 && kCleanColumn == 2);

std::uint8_t& MaskOfColumn(TMethod& method, int column) {
  return method.*HeldMask(kColumnStates[static_cast<std::size_t>(column)]);
}

std::uint8_t MaskBit(int valveIndex) { return static_cast<std::uint8_t>(1U << valveIndex); }

// A typed cycle time as it would be stored, or nothing when it stays as it was:
// a text that does not convert, a value that rounds to 0 or below, or one
// beyond what a Float48 holds.
std::optional<Float48> TypedCycleTime(std::string_view text) {
  const std::optional<long double> value = ParseRealNumber(text);
  if (!value) return std::nullopt;
  const std::optional<Float48> stored = Float48::TryEncode(*value);
  if (!stored || !(stored->Value() > 0.0L)) return std::nullopt;
  return stored;
}

}  // namespace

std::string CycleTimeText(Float48 cycleTime) {
  // Adding zero turns the -0 of a small negative value into a plain 0.
  const long double whole = std::roundl(cycleTime.Value()) + 0.0L;
  std::string text = FixedNumberText(whole, 0);
  // Only absurd times need more than 20 characters; their exponent form still
  // tells the value, where cutting the digits would show a wrong one.
  if (text.size() > kShownCycleTimeChars) text = GeneralNumberText(whole, 12);
  return text;
}

void MethodEditor::ShowMethod() {
  updating_ = true;
  const TMethod& method = Method();
  controls_.SetText(kMethodNameText, method.Name.View());
  controls_.SetText(kDescriptionEdit, method.Description.View());
  for (int valve = 0; valve < kValves; ++valve) {
    controls_.SetText(TimeEditId(valve), method.ValveTimes[static_cast<std::size_t>(valve)].View());
  }
  controls_.SetText(kCycleTimeEdit, CycleTimeText(method.CycleTime));
  controls_.SetText(kCycleCountEdit, std::to_string(method.CycleCount.Get()));
  ShowMasks();
  updating_ = false;
  host_.CompileSchedule();
}

void MethodEditor::ShowMasks() {
  for (int column = 0; column < kMaskColumns; ++column) {
    const std::uint8_t mask = MaskOfColumn(Method(), column);
    for (int valve = 0; valve < kValves; ++valve) {
      controls_.SetChecked(MaskBoxId(column, valve), (mask & MaskBit(valve)) != 0);
    }
  }
}

void MethodEditor::EditorCommand(int id, Notification code) {
  if (updating_) return;
  TMethod& method = Method();
  if (id == kDescriptionEdit) {
    method.Description.Assign(controls_.GetText(id), kStoredDescriptionChars);
  } else if (id >= kFirstTimeEdit && id <= kLastTimeEdit) {
    method.ValveTimes[static_cast<std::size_t>(id - kFirstTimeEdit)].Assign(controls_.GetText(id),
                                                                            kStoredValveTimesChars);
  } else if (id == kLampBox) {
    ReadMasks();
    ApplyMaskOfState();
  } else if (id == kCycleTimeEdit) {
    // The edit shows the time without decimals: reading it back on a mere
    // focus change would replace a fractional time by the shown whole number.
    if (code == Notification::Changed) ReadCycleTime();
  } else if (id == kCycleCountEdit) {
    ReadCycleCount();
  }
  if (id >= kFirstTimeEdit && id <= kCycleCountEdit) RecompileIfTyped();
}

void MethodEditor::ReadMasks() {
  for (int column = 0; column < kMaskColumns; ++column) {
    std::uint8_t& mask = MaskOfColumn(Method(), column);
    for (int valve = 0; valve < kValves; ++valve) {
      if (controls_.IsChecked(MaskBoxId(column, valve))) {
        mask = static_cast<std::uint8_t>(mask | MaskBit(valve));
      } else {
        // Clearing a bit also drops whatever a foreign file left in bits 4-7.
        mask = static_cast<std::uint8_t>(mask & ~MaskBit(valve) & 0x0F);
      }
    }
  }
}

// In a run or before any state the mask waits for its state.
void MethodEditor::ApplyMaskOfState() {
  if (const auto held = HeldMask(host_.RunState())) host_.ApplyValveMask(Method().*held);
}

std::string MethodEditor::NumberText(int id) const { return controls_.GetText(id).substr(0, kReadNumberChars); }

void MethodEditor::ReadCycleTime() {
  if (const std::optional<Float48> time = TypedCycleTime(NumberText(kCycleTimeEdit))) {
    Method().CycleTime = *time;
  }
}

void MethodEditor::ReadCycleCount() {
  const std::optional<std::int32_t> count = ParseWholeNumber(NumberText(kCycleCountEdit));
  if (count && *count >= 1 && *count <= 32767) {
    Method().CycleCount.Set(static_cast<std::int16_t>(*count));
  }
}

void MethodEditor::RecompileIfTyped() {
  bool changed = false;
  for (int id = kFirstTimeEdit; id <= kCycleCountEdit; ++id) {
    changed = changed || controls_.GetModify(id);
  }
  for (int id = kFirstTimeEdit; id <= kCycleCountEdit; ++id) controls_.SetModify(id, false);
  if (changed) {
    host_.EraseCursor();
    host_.CompileSchedule();
  }
}

}  // namespace sorvenna
