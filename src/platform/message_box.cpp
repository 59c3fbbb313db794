/*
 * Shows one error and returns only once the box is closed.
 */
#include "platform/message_box.h"

#include <QMessageBox>

namespace sorvenna {

void ShowExclamationBox(QWidget* owner, const QString& text, const QString& cause) {
  const QString lines = cause.isEmpty() ? text : text + QLatin1Char('\n') + cause;
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramCaption), lines, QMessageBox::Ok, owner);
  // Without an owner to be modal to, the box blocks all the program's windows.
  box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box.exec();
}

}  // namespace sorvenna
