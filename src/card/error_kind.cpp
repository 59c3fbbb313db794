/*
 * Supplies the wording of the operator's error box: fixed sentences come back as views of
 * literals, and a card fault is formatted into its object's own buffer.
 */
#include "card/error_kind.h"

#include <algorithm>
#include <cstdio>

namespace sorvenna {

std::string_view ErrorText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Interface: return "Interface LPQ-716 error.";
    case ErrorKind::MethodLimit: return "Cannot insert the method (max 10)";
    case ErrorKind::CardHeld: return "Interface LPQ-716 is driven by another program.";
  }
  return {};
}

CardFaultLine::CardFaultLine(CardFault fault, std::uint16_t address) {
  const unsigned base = address;
  int written = 0;
  switch (fault) {
    case CardFault::NothingAnswers:
      written = std::snprintf(text_.data(), text_.size(), "Nothing answers at the address 0x%03X.", base);
      break;
    case CardFault::NoPortPermission:
      written = std::snprintf(text_.data(), text_.size(), "No permission for the ports at 0x%03X.", base);
      break;
    case CardFault::ModuleSilent:
      written = std::snprintf(text_.data(), text_.size(), "The module does not answer.");
      break;
  }
  // snprintf returns the length the whole text needed, so the size is capped at 47, the buffer
  // less its terminator; a negative result leaves the line empty.
  size_ = written > 0 ? std::min(static_cast<std::size_t>(written), text_.size() - 1) : 0;
}

}  // namespace sorvenna
