#pragma once

// Two records as the program itself would save them, different in every
// part that a save could lose: the one on disk before a save and the one the
// save writes.

#include "store/settings_record.h"

namespace sorvenna::reliability {

TSettings RecordOnDisk();
TSettings RecordToSave();

}  // namespace sorvenna::reliability
