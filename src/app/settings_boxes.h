#pragma once

#include <sys/types.h>

#include <filesystem>

#include "store/settings_file.h"

class QWidget;

namespace sorvenna {

// What the operator chose when the settings file's name no longer leads to
// the file read at start.
enum class ChangedTargetChoice { WriteThere, WriteNewFile, DoNotWrite };

// The box that names where `settingsName` leads now and why that is not
// the file read (`outcome` of the checked save) and offers the three
// choices; writing there is not offered through a link that is refused.
// Esc and closing the box write a new file: nothing is lost without a
// deliberate choice.
ChangedTargetChoice AskAboutChangedTarget(QWidget* owner, const std::filesystem::path& settingsName,
                                          const FileOutcome& outcome);

// The one line on standard error for a record written to a new file
// because the name no longer leads to the file read at start.
void SayWrittenToNewFile(const std::filesystem::path& settingsName, const FileOutcome& changed,
                         const FileOutcome& newFile);

// A second start on a settings file another process holds: true to open it
// read-only, false to quit.
bool AskToOpenReadOnly(const std::filesystem::path& settingsName, pid_t holder);

// The message of that second start where no box can ask.
void SayInUse(const std::filesystem::path& settingsName, pid_t holder);

}  // namespace sorvenna
