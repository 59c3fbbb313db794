#pragma once

#include "ui/window_interfaces.h"

class QWidget;

namespace sorvenna {

// The Insert and Delete dialogs on their templates, modal to the main window,
// their edit bound to the caller's text.
class MethodDialogs final : public MethodDialogRunner {
 public:
  explicit MethodDialogs(QWidget& owner) : owner_(owner) {}
  int RunMethodDialog(MethodDialog which, std::string& text) override;

 private:
  QWidget& owner_;
};

}  // namespace sorvenna
