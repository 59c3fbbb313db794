#pragma once

#include <QGroupBox>

namespace sorvenna {

// A group box without a title: only its outline is drawn, so what the
// program paints inside it (the valve lamps) shows untinted.
class GroupBox final : public QGroupBox {
 public:
  explicit GroupBox(QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace sorvenna
