/*
 * Value-initialisation zeroes both method indexes, so slot 0, the only one filled here, is both
 * the current and the last method.
 */
#include "store/settings_record.h"

namespace sorvenna {

TSettings DefaultSettings() {
  TSettings settings{};
  TMethod& standard = settings.Methods[0];
  standard.Name.Assign("Standard");
  standard.ValveTimes[0].Assign("1,5");
  standard.CycleTime = *Float48::TryEncode(20.0L);
  standard.CycleCount.Set(3);
  settings.PrecisionWork = 0;
  settings.InterfaceAddress.Set(0x0220);
  return settings;
}

}  // namespace sorvenna
