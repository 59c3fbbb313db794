/*
 * Passes each beep request on to Qt's application-wide beep.
 */
#include "platform/beeper.h"

#include <QApplication>

namespace sorvenna {

void SystemBeeper::Beep() { QApplication::beep(); }

}  // namespace sorvenna
