#include "platform/group_box.h"

#include <QPainter>

#include "platform/outline_mask.h"

namespace sorvenna {

GroupBox::GroupBox(QWidget* parent) : QGroupBox(parent) {
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void GroupBox::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  MaskToOutline(*this);
}

}  // namespace sorvenna
