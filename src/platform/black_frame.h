#pragma once

#include <QFrame>

namespace sorvenna {

// A one-pixel black outline, transparent inside and to the mouse, so the
// drawing beneath it shows through as it did on the old screen.
class BlackFrame final : public QFrame {
 public:
  explicit BlackFrame(QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace sorvenna
