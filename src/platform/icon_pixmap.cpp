/*
 * Makes a pixmap from XPM data; a null image gives a null pixmap.
 */
#include "platform/icon_pixmap.h"

namespace sorvenna {

QPixmap IconPixmap(XpmImage image) { return image == nullptr ? QPixmap() : QPixmap(image); }

}  // namespace sorvenna
