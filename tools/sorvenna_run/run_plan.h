#pragma once

#include <optional>
#include <string>

#include "sorvenna_run/runner_options.h"
#include "store/settings_record.h"

namespace sorvenna::runner {

// The settings as this run has them: the chosen method made current, its
// cycle count replaced where --cycles asks, the work mode chosen. Only the
// run's own copy changes; the file is never written.
struct RunPlan {
  TSettings settings;
  bool precision = false;
};

// The plan, or a problem for a usage message: a slot not in use, a name no
// method (or more than one) has.
struct RunPlanResult {
  std::optional<RunPlan> plan;
  std::string problem;
};

// `loaded` as read and corrected the way the window corrects it at start.
RunPlanResult PlanRun(const TSettings& loaded, const RunnerOptions& options);

}  // namespace sorvenna::runner
