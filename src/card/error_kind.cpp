#include "card/error_kind.h"

namespace sorvenna {

std::string_view ErrorText(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Interface: return "Interface LPQ-716 error.";
    case ErrorKind::MethodLimit: return "Cannot insert the method (max 10)";
    case ErrorKind::CardHeld: return "Interface LPQ-716 is driven by another program.";
  }
  return {};
}

}  // namespace sorvenna
