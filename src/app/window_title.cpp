#include "app/window_title.h"

#include <QStringList>

#include "platform/message_box.h"

namespace sorvenna {

QString WindowTitle(const WindowTitleParts& parts) {
  QStringList title{QString::fromLatin1(kProgramCaption)};
  if (parts.readOnly) title << QStringLiteral("read-only");
  return title.join(QStringLiteral(" - "));
}

}  // namespace sorvenna
