/*
 * Builds the main window's control list from fixed pixel positions and the few chart measures
 * passed in. MainWindowControls starts with the frames, buttons and captions, then appends the
 * lane labels, the edit panel and the mask boxes: 17 + 4 + 9 + 12 rows. Since the list order is
 * the creation order, moving one of these steps changes the stacking.
 */
#include "control_table.h"

#include "ui/command_ids.h"

namespace sorvenna {

namespace {

constexpr int kLaneLabelRise = 18;  // a lane label's top stands this far above its base line
constexpr int kDescriptionLeft = 395;
constexpr int kFirstMaskRowY = 88;
// The time edits stand at 85, 111, 137 and 163, the same step written out as numbers, so a new
// step here must be carried over to them by hand.
constexpr int kMaskRowStep = 26;
constexpr int kMaskColumnX[kMaskColumns] = {270, 310, 350};

void AddMaskBoxes(std::vector<ControlRow>& controls) {
  for (int valve = 0; valve < kValves; ++valve) {
    for (int column = 0; column < kMaskColumns; ++column) {
      // Valve index 2, column 1 lands at x 310, y 88 + 26 * 2 = 140. The valve loop is the outer
      // one, so the boxes of one valve follow each other in the list.
      controls.push_back({ControlKind::AutoCheckBox, MaskBoxId(column, valve), "", kMaskColumnX[column],
                          kFirstMaskRowY + kMaskRowStep * valve, 20, 20, 0});
    }
  }
}

void AddLaneLabels(std::vector<ControlRow>& controls, const ControlLayoutMeasures& measures) {
  for (int lane = 0; lane < kValves; ++lane) {
    // With a base of 100 and a step of 30, lane index 2 gets y = 100 + 60 - 18 = 142 and the text
    // V3.
    const int y = measures.laneBase + lane * measures.laneStep - kLaneLabelRise;
    controls.push_back({ControlKind::StaticText, kNoControlId, "V" + std::to_string(lane + 1), 12, y, 15, 18, 0});
  }
}

}  // namespace

std::vector<ControlRow> MainWindowControls(const ControlLayoutMeasures& measures) {
  using K = ControlKind;
  std::vector<ControlRow> controls = {
      {K::BlackFrame, kNoControlId, "", -1, -1, 92, 24, 0},
      {K::BlackFrame, kNoControlId, "", 90, -1, 1300, 24, 0},
      {K::BlackFrame, kNoControlId, "", 10, 60, 372, 135, 0},
      {K::BlackFrame, kNoControlId, "", 10, 200, 372, 60, 0},
      {K::CentredText, kStatusText, "", 10, 3, 75, 18, 0},
      {K::PushButton, kRunButton, "Run", 0, 22, 81, 25, 0},
      {K::PushButton, kStopButton, "Stop", 80, 22, 81, 25, 0},
      {K::PushButton, kPauseButton, "Pause", 160, 22, 81, 25, 0},
      {K::PushButton, kCleanButton, "Clean", 240, 22, 81, 25, 0},
      {K::StaticText, kNoControlId, "Run", 100, 65, 60, 18, 0},
      {K::StaticText, kNoControlId, "Stop Pause Clean", 260, 65, 120, 18, 0},
      {K::StaticText, kNoControlId, "Valve 1", 17, 90, 50, 18, 0},
      {K::StaticText, kNoControlId, "Valve 2", 17, 116, 50, 18, 0},
      {K::StaticText, kNoControlId, "Valve 3", 17, 143, 50, 18, 0},
      {K::StaticText, kNoControlId, "Valve 4", 17, 169, 50, 18, 0},
      {K::StaticText, kNoControlId, "Time of cycle [s]:", 60, 205, 120, 18, 0},
      {K::StaticText, kNoControlId, "Number of cycles:", 220, 205, 120, 18, 0},
  };
  AddLaneLabels(controls, measures);
  // The description's width is what remains up to the chart's right edge: chartRight 1000 gives
  // 605. The chart must therefore reach beyond x 395.
  const std::vector<ControlRow> panel = {
      {K::StaticText, kMethodNameText, "", 395, 60, 200, 18, 0},
      {K::Edit, TimeEditId(0), "", 100, 85, 150, 25, kTimeEditLimit},
      {K::Edit, TimeEditId(1), "", 100, 111, 150, 25, kTimeEditLimit},
      {K::Edit, TimeEditId(2), "", 100, 137, 150, 25, kTimeEditLimit},
      {K::Edit, TimeEditId(3), "", 100, 163, 150, 25, kTimeEditLimit},
      {K::Edit, kCycleTimeEdit, "", 80, 225, 60, 25, kCycleTimeEditLimit},
      {K::Edit, kCycleCountEdit, "", 240, 225, 60, 25, kCycleCountEditLimit},
      {K::MultiLineEdit, kDescriptionEdit, "", kDescriptionLeft, 80, measures.chartRight - kDescriptionLeft, 180,
       kDescriptionEditLimit},
      {K::GroupBox, kLampBox, "", 74, 77, 16, 111, 0},
  };
  controls.insert(controls.end(), panel.begin(), panel.end());
  AddMaskBoxes(controls);
  return controls;
}

}  // namespace sorvenna
