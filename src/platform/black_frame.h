#pragma once

#include <QFrame>

#include "platform/outline_mask.h"

namespace sorvenna {

// A one-pixel black outline, so the drawing beneath it shows through as it
// did on the old screen.
class BlackFrame final : public OutlineOnly<QFrame> {
 public:
  explicit BlackFrame(QWidget* parent);

 protected:
  QColor OutlineColour() const override { return Qt::black; }
};

}  // namespace sorvenna
