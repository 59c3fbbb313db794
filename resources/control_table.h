#pragma once

#include <string>
#include <vector>

#include "ui/command_ids.h"

namespace sorvenna {

// The kinds of child control the main window is built from.
enum class ControlKind {
  BlackFrame,
  StaticText,
  CentredText,
  PushButton,
  Edit,
  MultiLineEdit,
  GroupBox,
  AutoCheckBox,
};

// One child control of the main window: where it sits in client pixels and,
// for an edit, how many characters the operator may type into it.
struct ControlRow {
  ControlKind kind = ControlKind::StaticText;
  int id = kNoControlId;
  std::string text;
  int x = 0, y = 0, w = 0, h = 0;
  int limit = 0;  // 0 for controls that take no typed text
};

// The few figures of the chart geometry that place controls.
struct ControlLayoutMeasures {
  int laneBase = 0;
  int laneStep = 0;
  int chartRight = 0;  // the description edit reaches to the chart's right edge
};

// The 42 controls in creation order, which is also their stacking order.
std::vector<ControlRow> MainWindowControls(const ControlLayoutMeasures& measures);

}  // namespace sorvenna
