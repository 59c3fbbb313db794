#pragma once

#include <string>

#include "record/record_reader.h"

namespace sorvenna {

// A picture of a recorded run: for each valve the planned trace, on phases
// filled as the chart draws them, with the valve's actual state and its
// switching instants over it; below, a histogram of the timed writes'
// lateness.
std::string RunSvg(const RecordedRun& run);

}  // namespace sorvenna
