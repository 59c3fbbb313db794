#pragma once

namespace sorvenna {

// The plain system beep, behind an interface so that tests can count it.
class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void Beep() = 0;
};

class SystemBeeper final : public Beeper {
 public:
  void Beep() override;
};

}  // namespace sorvenna
