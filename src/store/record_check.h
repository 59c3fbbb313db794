#pragma once

#include <string>
#include <vector>

#include "store/settings_record.h"

namespace sorvenna {

// A settings file the program did not write can hold values it never
// produces. Only what would send an index outside the record is corrected;
// every other byte stays as stored, and the parts that read it bound it.

// Clamps LastMethod to the last slot and CurrentMethod to LastMethod.
void CorrectLoadedRecord(TSettings& settings);

// One text per value of the record, as stored, that the program never writes;
// empty for every record the program itself saves.
std::vector<std::string> RecordWarnings(const TSettings& settings);

}  // namespace sorvenna
