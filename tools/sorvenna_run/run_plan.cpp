/*
 * Copies the loaded settings and lays the command line's choices over the copy, the method before
 * the cycle count, so that the count lands on the method this run uses.
 */
#include "sorvenna_run/run_plan.h"

#include <vector>

namespace sorvenna::runner {

namespace {

std::optional<int> SlotNamed(const TSettings& settings, const std::string& name, std::string& problem) {
  std::vector<int> slots;
  // LastMethod is itself a slot in use, hence the inclusive end. The search goes on after a match,
  // to find a duplicate name.
  for (int slot = 0; slot <= settings.LastMethod; ++slot) {
    if (settings.Methods[static_cast<std::size_t>(slot)].Name.View() == name) slots.push_back(slot);
  }
  if (slots.size() == 1) return slots.front();
  problem = slots.empty() ? "no method is named '" + name + "'"
                          : "more than one method is named '" + name + "': pick one with --slot";
  return std::nullopt;
}

}  // namespace

RunPlanResult PlanRun(const TSettings& loaded, const RunnerOptions& options) {
  RunPlan plan{loaded, loaded.PrecisionWork != 0};
  if (options.slot) {
    if (*options.slot > loaded.LastMethod) {
      return {std::nullopt, "slot " + std::to_string(*options.slot) + " holds no method (the file uses slots 0 to " +
                                std::to_string(loaded.LastMethod) + ")"};
    }
    plan.settings.CurrentMethod = static_cast<std::uint8_t>(*options.slot);
  }
  if (options.method) {
    std::string problem;
    const std::optional<int> slot = SlotNamed(loaded, *options.method, problem);
    if (!slot) return {std::nullopt, problem};
    plan.settings.CurrentMethod = static_cast<std::uint8_t>(*slot);
  }
  if (options.cycles) plan.settings.CurrentMethodRecord().CycleCount.Set(static_cast<std::int16_t>(*options.cycles));
  if (options.precision) plan.precision = *options.precision;
  // Written back so that the settings and `plan.precision` agree, whether the option or the file
  // chose the mode.
  plan.settings.PrecisionWork = plan.precision ? 1 : 0;
  return {plan, {}};
}

}  // namespace sorvenna::runner
