#pragma once

// The command numbers and control identifiers shared by the menu, the
// accelerators, the dialogs, the window's controls and the editor logic.
// Everything that names one of these numbers takes it from here.
//
//   Menu / accelerator commands   kRunCommand .. kAboutCommand
//   Method items                  MethodCommand(slot) = 219 - slot, slot 0..9
//   Main window controls          kStatusText, kDescriptionEdit .. kMaskBoxLast
//   Mask boxes                    MaskBoxId(column, valve) = 950 + 4 * column + valve
//   Method dialogs                kDialogEdit, kDialogOk, kDialogCancel
//   Edit character limits         k...EditLimit (what the operator can type)

namespace sorvenna {

// Work menu; the four buttons carry the same numbers as their commands.
inline constexpr int kRunCommand = 101;
inline constexpr int kStopCommand = 102;
inline constexpr int kPauseCommand = 103;
inline constexpr int kCleanCommand = 104;
inline constexpr int kExitCommand = 110;

// Methods menu.
inline constexpr int kInsertMethodCommand = 201;
inline constexpr int kDeleteMethodCommand = 202;
inline constexpr int kFirstMethodCommand = 219;  // the item of storage slot 0
inline constexpr int kLastMethodCommand = 210;   // the item of storage slot 9

constexpr int MethodCommand(int slot) { return kFirstMethodCommand - slot; }
constexpr bool IsMethodCommand(int command) { return command >= kLastMethodCommand && command <= kFirstMethodCommand; }
constexpr int MethodSlotOfCommand(int command) { return kFirstMethodCommand - command; }

// Setup and Help menus.
inline constexpr int kInterfaceSetupCommand = 301;
inline constexpr int kPrecisionWorkCommand = 302;
inline constexpr int kCommonWorkCommand = 303;
inline constexpr int kHelpIndexCommand = 401;
inline constexpr int kAboutCommand = 402;

// Controls of the main window.
inline constexpr int kNoControlId = -1;  // frames and labels
inline constexpr int kRunButton = kRunCommand;
inline constexpr int kStopButton = kStopCommand;
inline constexpr int kPauseButton = kPauseCommand;
inline constexpr int kCleanButton = kCleanCommand;
inline constexpr int kDescriptionEdit = 900;
inline constexpr int kFirstTimeEdit = 901;  // valve 1; valve v (1..4) is 900 + v
inline constexpr int kLastTimeEdit = 904;
inline constexpr int kCycleTimeEdit = 905;
inline constexpr int kCycleCountEdit = 906;
inline constexpr int kLampBox = 907;  // group box of the twelve mask boxes
inline constexpr int kMethodNameText = 908;
inline constexpr int kStatusText = 940;

constexpr int TimeEditId(int valveIndex) { return kFirstTimeEdit + valveIndex; }  // 0..3

// The twelve mask boxes: column 0 Stop, 1 Pause, 2 Clean; valve index 0..3
// is the mask bit.
inline constexpr int kMaskBoxFirst = 950;
inline constexpr int kMaskBoxLast = 961;
inline constexpr int kStopColumn = 0;
inline constexpr int kPauseColumn = 1;
inline constexpr int kCleanColumn = 2;
inline constexpr int kMaskColumns = 3;
inline constexpr int kValves = 4;

constexpr int MaskBoxId(int column, int valveIndex) { return kMaskBoxFirst + kValves * column + valveIndex; }

// The Insert and Delete dialogs.
inline constexpr int kDialogEdit = 101;
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// Characters the operator can type into each edit.
inline constexpr int kDescriptionEditLimit = 999;
inline constexpr int kTimeEditLimit = 99;
inline constexpr int kCycleTimeEditLimit = 9;
inline constexpr int kCycleCountEditLimit = 9;
inline constexpr int kDialogEditLimit = 20;

}  // namespace sorvenna
