/*
 * Builds two settings records from the defaults, the second on top of the first, so they agree
 * wherever RecordToSave sets nothing.
 */
#include "reliability/sample_records.h"

namespace sorvenna::reliability {

TSettings RecordOnDisk() {
  TSettings settings = DefaultSettings();
  // Copied before the edits below, so method 1 keeps the default method's values.
  settings.Methods[1] = settings.Methods[0];
  settings.Methods[0].Name.Assign("Rinse");
  settings.Methods[0].ValveTimes[1].Assign("2,2,2,2");
  settings.Methods[0].StopValves = 0x05;
  settings.LastMethod = 1;
  return settings;
}

TSettings RecordToSave() {
  TSettings settings = RecordOnDisk();
  settings.Methods[0].Description.Assign("changed before exit");
  settings.Methods[1].CycleCount.Set(120);
  settings.Methods[1].CycleTime = *Float48::TryEncode(0.5L);
  settings.CurrentMethod = 1;
  settings.PrecisionWork = 1;
  settings.InterfaceAddress.Set(0x288);
  return settings;
}

}  // namespace sorvenna::reliability
