#pragma once

#include <QEventLoop>

#include "platform/beeper.h"
#include "platform/help_engine.h"

namespace sorvenna::bench {

// Help that opens nothing: no benchmark asks for it.
class SilentHelp final : public HelpEngine {
 public:
  void OpenIndex() override {}
};

// The run ends with Stop and the beep: that is where the benchmark's loop ends.
class LoopEndingBeeper final : public Beeper {
 public:
  void Beep() override {
    if (loop != nullptr) loop->quit();
  }
  QEventLoop* loop = nullptr;
};

}  // namespace sorvenna::bench
