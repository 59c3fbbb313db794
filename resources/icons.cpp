/*
 * Returns the compiled-in XPM pictures, directly or by resource name; the pointers refer to static
 * data that the caller must not free.
 */
#include "icons.h"

#include <algorithm>
#include <cctype>

#include "dialog_templates.h"
#include "icons/icon_1.xpm"
#include "icons/logo.xpm"

namespace sorvenna {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // The cast matters: toupper is undefined for negative char values other than EOF.
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

XpmImage ProgramIcon() { return icon_1_xpm; }
XpmImage LogoIcon() { return logo_xpm; }

XpmImage IconByName(std::string_view name) {
  if (SameName(name, kProgramIconName)) return ProgramIcon();
  if (SameName(name, kLogoIconName)) return LogoIcon();
  return nullptr;
}

}  // namespace sorvenna
