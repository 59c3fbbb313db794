#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sorvenna {

// The errors the operator is shown in the program's message box; the
// numbers are the kinds the program has always used.
enum class ErrorKind : std::uint8_t { Interface = 1, MethodLimit = 3, CardHeld = 4 };

// The box's text for a kind; empty for a number that names no kind.
std::string_view ErrorText(ErrorKind kind);

// Why no card answers, as far as the backend can tell. An operator started
// from the desktop menu never sees standard error, so the card's error box
// says it on a line of its own.
enum class CardFault : std::uint8_t {
  NothingAnswers,    // the bus was read, and no card identified itself
  NoPortPermission,  // the process may not touch the ports at the address
  ModuleSilent,      // a module on a line or network did not reply in time
};

// That line, naming the address the card was looked for at. It is made when
// a run's Stop meets a silent card inside a timer message, which allocates
// nothing, so the text lives in the object itself.
class CardFaultLine {
 public:
  CardFaultLine(CardFault fault, std::uint16_t address);
  std::string_view Text() const { return {text_.data(), size_}; }

 private:
  std::array<char, 48> text_{};
  std::size_t size_ = 0;
};

}  // namespace sorvenna
