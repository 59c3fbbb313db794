#include "card/error_kind.h"

#include <cstdio>

namespace sorvenna {

namespace {

std::string Hex(std::uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(address));
  return text;
}

}  // namespace

std::string_view ErrorText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Interface: return "Interface LPQ-716 error.";
    case ErrorKind::MethodLimit: return "Cannot insert the method (max 10)";
  }
  return {};
}

std::string CardFaultText(CardFault fault, std::uint16_t address) {
  switch (fault) {
    case CardFault::NothingAnswers: return "Nothing answers at the address " + Hex(address) + ".";
    case CardFault::NoPortPermission: return "No permission for the ports at " + Hex(address) + ".";
    case CardFault::ModuleSilent: return "The module does not answer.";
  }
  return {};
}

}  // namespace sorvenna
