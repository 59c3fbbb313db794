/*
 * Shows a warning and returns once it is closed; without an owner it blocks the application's
 * other windows too.
 */
#include "platform/message_box.h"

#include <QMessageBox>

namespace sorvenna {

void ShowExclamationBox(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramCaption), text, QMessageBox::Ok, owner);
  box.setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  box.exec();
}

}  // namespace sorvenna
