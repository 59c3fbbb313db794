#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/run_state.h"
#include "store/float48.h"
#include "store/settings_record.h"
#include "ui/window_interfaces.h"

namespace sorvenna {

// What the editor panel needs of the main window.
class EditorHost {
 public:
  virtual ~EditorHost() = default;
  // No state yet, or the state of the run.
  virtual RunStateCode RunState() const = 0;
  // Removes the run-time cursor line; harmless when the cursor is parked.
  virtual void EraseCursor() = 0;
  // Compiles the current method and draws the chart; in Stop, Pause and
  // Clean the drawing applies that state's mask of the method.
  virtual void CompileSchedule() = 0;
  virtual void ApplyValveMask(std::uint8_t mask) = 0;  // card first, then the lamps
};

// The characters of each edit that reach the method.
inline constexpr std::size_t kStoredDescriptionChars = 499;
inline constexpr std::size_t kStoredValveTimesChars = 99;
inline constexpr std::size_t kReadNumberChars = 19;
inline constexpr std::size_t kShownCycleTimeChars = 20;

// The cycle time as the panel shows it: rounded to a whole number, halves
// away from zero, at most 20 characters.
std::string CycleTimeText(Float48 cycleTime);

// The editor panel: the controls that show the current method and take every
// change back into it at once. Settings.CurrentMethod must index an existing
// slot whenever it shows or reads the method.
class MethodEditor {
 public:
  MethodEditor(WindowControls& controls, EditorHost& host, TSettings& settings)
      : controls_(controls), host_(host), settings_(settings) {}

  // Fills every control from the current method, then compiles it. The
  // reports the filling causes are ignored, so that no shown text is read
  // back into the method.
  void ShowMethod();
  // Every command and notification of the window, after the window's own
  // handling: takes the reported control's content into the current method.
  void EditorCommand(int id, Notification code);
  // True only while ShowMethod fills the controls.
  bool Updating() const { return updating_; }

 private:
  TMethod& Method() { return settings_.CurrentMethodRecord(); }
  void ShowMasks();
  void ReadMasks();
  void ApplyMaskOfState();
  void ReadCycleTime();
  void ReadCycleCount();
  void RecompileIfTyped();
  std::string NumberText(int id) const;

  WindowControls& controls_;
  EditorHost& host_;
  TSettings& settings_;
  bool updating_ = false;
};

}  // namespace sorvenna
