/*
 * Converts between Latin-1 bytes and QString by explicit length, so the input needs no terminator
 * and zero bytes survive.
 */
#include "platform/latin1_text.h"

#include <QByteArray>

namespace sorvenna {

QString FromLatin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLatin1(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

}  // namespace sorvenna
