#pragma once

#include <functional>

#include "ui/window_interfaces.h"

namespace sorvenna {

// Where a child control's notification goes: the window's command dispatch.
using ControlReport = std::function<void(int id, Notification code)>;

// Where a menu command or an accelerator goes.
using CommandReport = std::function<void(int command)>;

}  // namespace sorvenna
