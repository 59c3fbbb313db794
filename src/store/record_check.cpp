/*
 * Clamps the two slot indexes of a settings record in place, and separately reports odd values as
 * text without changing them. RecordWarnings hands one vector down through CheckMethod to the
 * field checks, which append to it, so warnings come out in slot order. It must see the record
 * before CorrectLoadedRecord does, since clamped indexes no longer give a warning.
 */
#include "store/record_check.h"

#include <algorithm>
#include <cstdio>

#include "store/number_text.h"

namespace sorvenna {

namespace {

constexpr std::uint8_t kLastSlot = kMethodSlots - 1;

// The longest texts the editor and the method list ever store in each field.
constexpr std::size_t kLongestName = 20;
constexpr std::size_t kLongestDescription = 499;
constexpr std::size_t kLongestValveTimes = 99;

constexpr std::uint8_t kValveBits = 0x0F;

std::string Slot(std::size_t slot) { return "slot " + std::to_string(slot) + ": "; }

// A stored time is a Float48, which a double holds exactly.
std::string Number(long double value) { return GeneralNumberText(value, 17); }

// The longest result, such as "0xFF", takes five bytes with its NUL, so the buffer has room.
std::string Hex(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

template <std::size_t N>
void CheckText(std::vector<std::string>& warnings, const std::string& where, const char* field,
               const TextField<N>& text, std::size_t longest) {
  // Without a NUL the text spans the whole field, so its length is not judged as well: a field
  // gives at most one warning.
  if (!text.HasTerminator()) {
    warnings.push_back(where + field + " has no NUL within its " + std::to_string(N) +
                       " bytes; it is read as all of them");
  } else if (text.View().size() > longest) {
    warnings.push_back(where + field + " holds " + std::to_string(text.View().size()) + " characters, more than the " +
                       std::to_string(longest) + " the program stores");
  }
}

void CheckCycleTime(std::vector<std::string>& warnings, const std::string& where, const Float48& cycleTime) {
  const bool otherBytesSet =
      std::any_of(cycleTime.bytes.begin() + 1, cycleTime.bytes.end(), [](std::uint8_t b) { return b != 0; });
  // Exponent byte 0 means zero whatever follows, so bytes 0,0,0,0,0,1 are reported here, while six
  // zero bytes fall through to the plain "is 0" warning.
  if (cycleTime.IsZero() && otherBytesSet) {
    warnings.push_back(where + "CycleTime has exponent byte 0 with other bytes set; it reads as 0, not above 0");
  } else if (cycleTime.Value() <= 0.0L) {
    warnings.push_back(where + "CycleTime is " + Number(cycleTime.Value()) + ", not above 0");
  }
}

void CheckMask(std::vector<std::string>& warnings, const std::string& where, const char* field, std::uint8_t mask) {
  // The complement keeps only the high bits: 0x1F leaves 0x10 and is reported, 0x0F leaves 0 and
  // passes.
  if ((mask & ~kValveBits) != 0) {
    warnings.push_back(where + field + " is " + Hex(mask) + ": bits 4-7 are set");
  }
}

void CheckMethod(std::vector<std::string>& warnings, std::size_t slot, const TMethod& method) {
  const std::string where = Slot(slot);
  CheckText(warnings, where, "Name", method.Name, kLongestName);
  CheckText(warnings, where, "Description", method.Description, kLongestDescription);
  for (std::size_t valve = 0; valve < method.ValveTimes.size(); ++valve) {
    const std::string field = "ValveTimes[" + std::to_string(valve) + "]";
    CheckText(warnings, where, field.c_str(), method.ValveTimes[valve], kLongestValveTimes);
  }
  CheckCycleTime(warnings, where, method.CycleTime);
  if (method.CycleCount.Get() <= 0) {
    warnings.push_back(where + "CycleCount is " + std::to_string(method.CycleCount.Get()) + ", not above 0");
  }
  CheckMask(warnings, where, "StopValves", method.StopValves);
  CheckMask(warnings, where, "PauseValves", method.PauseValves);
  CheckMask(warnings, where, "CleanValves", method.CleanValves);
}

}  // namespace

// LastMethod goes first because CurrentMethod is bounded by the result; in the other order it
// could stay above the final LastMethod.
void CorrectLoadedRecord(TSettings& settings) {
  settings.LastMethod = std::min(settings.LastMethod, kLastSlot);
  settings.CurrentMethod = std::min(settings.CurrentMethod, settings.LastMethod);
}

std::vector<std::string> RecordWarnings(const TSettings& settings) {
  std::vector<std::string> warnings;
  // The same bound as in CorrectLoadedRecord, taken on a copy, keeps the loop below inside Methods
  // even when the stored LastMethod is 255.
  const std::uint8_t lastMethod = std::min(settings.LastMethod, kLastSlot);
  if (settings.LastMethod > kLastSlot) {
    warnings.push_back("LastMethod is " + std::to_string(settings.LastMethod) + ", above " + std::to_string(kLastSlot) +
                       "; the program uses " + std::to_string(kLastSlot));
  }
  if (settings.CurrentMethod > lastMethod) {
    warnings.push_back("CurrentMethod is " + std::to_string(settings.CurrentMethod) + ", above LastMethod; " +
                       "the program selects slot " + std::to_string(lastMethod));
  }
  // The bound is inclusive, so slot 0 is checked even when LastMethod is 0; slots after it are not
  // looked at.
  for (std::size_t slot = 0; slot <= lastMethod; ++slot) CheckMethod(warnings, slot, settings.Methods[slot]);
  return warnings;
}

}  // namespace sorvenna
