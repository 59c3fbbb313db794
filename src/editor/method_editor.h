#pragma once

// The editor panel: the controls that show the current method and take every
// change back into it at once.
//
//   class EditorHost — what the panel needs of the main window
//     RunStateCode RunState() const       no state yet, or the state of the run
//     void EraseCursor()                  removes the run-time cursor line; harmless
//                                         when the cursor is parked
//     void CompileSchedule()              compiles the current method and draws the
//                                         chart; in Stop, Pause and Clean the drawing
//                                         applies that state's mask of the method
//     void ApplyValveMask(std::uint8_t)   card first, then the lamps
//
//   class MethodEditor(WindowControls&, EditorHost&, TSettings&)
//     void ShowMethod()                   fills every control from the current method
//                                         (reports caused by the filling are ignored),
//                                         then CompileSchedule()
//     void EditorCommand(int id, Notification)
//                                         every WM_COMMAND of the window, after its own
//                                         handling: takes the reported control's
//                                         content into the current method
//     bool Updating() const               true only while ShowMethod fills the controls
//
// Settings.CurrentMethod must index an existing slot whenever either runs.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/run_state.h"
#include "store/float48.h"
#include "store/settings_record.h"
#include "ui/window_interfaces.h"

namespace sorvenna {

class EditorHost {
 public:
  virtual ~EditorHost() = default;
  virtual RunStateCode RunState() const = 0;
  virtual void EraseCursor() = 0;
  virtual void CompileSchedule() = 0;
  virtual void ApplyValveMask(std::uint8_t mask) = 0;
};

// The characters of each edit that reach the method.
inline constexpr std::size_t kStoredDescriptionChars = 499;
inline constexpr std::size_t kStoredValveTimesChars = 99;
inline constexpr std::size_t kReadNumberChars = 19;
inline constexpr std::size_t kShownCycleTimeChars = 20;

// The cycle time as the panel shows it: rounded to a whole number, halves
// away from zero, at most 20 characters.
std::string CycleTimeText(Float48 cycleTime);

class MethodEditor {
 public:
  MethodEditor(WindowControls& controls, EditorHost& host, TSettings& settings)
      : controls_(controls), host_(host), settings_(settings) {}

  void ShowMethod();
  void EditorCommand(int id, Notification code);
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
