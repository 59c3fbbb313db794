#pragma once

#include <string_view>

namespace sorvenna {

// An icon as XPM text lines, the form the drawing library reads directly.
using XpmImage = const char* const*;

XpmImage ProgramIcon();  // ICON_1: a lamp over a valve
XpmImage LogoIcon();     // LOGO: the four valve lamps

// The icon a template names, matched without regard to case; nullptr if none.
XpmImage IconByName(std::string_view name);

}  // namespace sorvenna
