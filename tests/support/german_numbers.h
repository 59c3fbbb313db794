#pragma once

// The C library's numbers in a German desktop's locale (a decimal comma),
// for tests that show the program's own numbers keep their point. A machine
// without the locale installed, as CI's, gets one made with localedef into
// a scratch folder and found through LOCPATH.

#include <memory>
#include <optional>
#include <string>

namespace sorvenna {

class ScratchDir;

class GermanNumbers {
 public:
  // Sets LC_NUMERIC to de_DE.UTF-8.
  GermanNumbers();
  // Puts the previous LC_NUMERIC and LOCPATH back.
  ~GermanNumbers();
  GermanNumbers(const GermanNumbers&) = delete;
  GermanNumbers& operator=(const GermanNumbers&) = delete;

  // Empty when the locale is set; else why it could not be had.
  const std::string& WhyNot() const { return whyNot_; }

 private:
  std::string savedNumeric_;
  std::optional<std::string> savedLocPath_;
  std::unique_ptr<ScratchDir> made_;
  std::string whyNot_;
};

}  // namespace sorvenna
