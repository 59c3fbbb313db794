#pragma once

#include <QColor>
#include <QPainter>
#include <QRegion>
#include <QSize>

namespace sorvenna {

// A one-pixel outline on a screen scaled by any factor Qt offers. Qt clips a
// widget's painting to its rectangle in the window with each corner scaled
// and rounded to device pixels, and draws a one-pixel line through half-
// covered device pixels as it rounds them, so at a fractional scale the two
// disagree and an edge falls outside the clip. The outline here is filled on
// the device pixels of that very clip: floor(scale) pixels thick, which is
// the line Qt draws at the whole scales and one device pixel at the others.
int OutlineThickness(qreal scale);

// Whether every pixel is a whole square of device pixels at `scale`: only
// then does a mask in the widget's own pixels cover the outline exactly, and
// a picture scaled by whole pixels keep its lines even.
bool IsWholeScale(qreal scale);

// The widget's one-pixel outline, as a mask in its own pixels.
QRegion OutlineRegion(QSize size);

// Fills the outline of a widget of `size` on the device pixels its painting
// is clipped to; `painter` is the widget's own, as its paint event begins.
void PaintDeviceOutline(QPainter& painter, QSize size, const QColor& colour);

}  // namespace sorvenna
