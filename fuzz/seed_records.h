#pragma once

// The records the fuzz targets start from: the default record and a few
// edited the way an operator or a foreign program might have left them.
// make_settings_seeds writes them as settings files; the operator-script
// target picks one by number.

#include <cstddef>
#include <string>
#include <vector>

#include "store/settings_record.h"

namespace sorvenna::fuzz {

struct SeedRecord {
  std::string name;
  TSettings settings;
  std::size_t length;  // of the file written: a short one is cut
};

const std::vector<SeedRecord>& SeedRecords();

}  // namespace sorvenna::fuzz
