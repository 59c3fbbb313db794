#pragma once

#include <QGroupBox>

#include "platform/outline_mask.h"

namespace sorvenna {

// A group box without a title: only its outline is drawn, so what the
// program paints inside it (the valve lamps) shows untinted.
class GroupBox final : public OutlineOnly<QGroupBox> {
 public:
  explicit GroupBox(QWidget* parent);

 protected:
  QColor OutlineColour() const override;
};

}  // namespace sorvenna
