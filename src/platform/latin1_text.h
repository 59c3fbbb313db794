#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace sorvenna {

// The program keeps 8-bit text, one byte per Latin-1 character, as the old
// controls delivered it. Characters outside Latin-1 become '?'.
QString FromLatin1(std::string_view text);
std::string ToLatin1(const QString& text);

}  // namespace sorvenna
