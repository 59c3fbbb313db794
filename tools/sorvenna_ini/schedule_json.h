#pragma once

#include <cstddef>
#include <string>

#include "engine/schedule.h"

namespace sorvenna {

// The compiled table of one slot as "sorvenna-ini schedule" prints it: the
// scale, then the events from the cycle start up to the 0.0 that ends them.
std::string ScheduleJson(std::size_t slot, const Schedule& schedule);

}  // namespace sorvenna
