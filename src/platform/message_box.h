#pragma once

#include <QString>

class QWidget;

namespace sorvenna {

inline constexpr const char* kProgramCaption = "Sorvenna";

// The program's error box: caption "Sorvenna", exclamation icon, one OK,
// modal to its owner. Its nested loop goes on delivering the window's timer.
// A cause, when given, stands on a line of its own under the text.
void ShowExclamationBox(QWidget* owner, const QString& text, const QString& cause = {});

}  // namespace sorvenna
