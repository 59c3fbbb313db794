/*
 * Declares the XPM to QPixmap conversion, which needs a QGuiApplication to exist.
 */
#pragma once

#include <QPixmap>

#include "icons.h"

namespace sorvenna {

QPixmap IconPixmap(XpmImage image);

}  // namespace sorvenna
