#include "app/window_title.h"

#include <QStringList>

#include "platform/message_box.h"

namespace sorvenna {

namespace {
// The added line, in dialog units: below the logo and the year, across the
// box's width, which grows by one line to hold it.
constexpr int kBackendLineTop = 67;
constexpr int kBackendLineHeight = 8;
constexpr int kBackendLineLeft = 10;
}  // namespace

QString WindowTitle(const WindowTitleParts& parts) {
  QStringList title{QString::fromLatin1(kProgramCaption)};
  if (!parts.backend.empty()) title << QString::fromLocal8Bit(parts.backend);
  if (parts.readOnly) title << QStringLiteral("read-only");
  return title.join(QStringLiteral(" - "));
}

DialogTemplate AboutTemplateFor(const WindowTitleParts& parts) {
  DialogTemplate about = AboutTemplate();
  if (parts.backend.empty()) return about;
  about.h += kBackendLineHeight + 2;
  about.items.push_back({DialogItemKind::StaticText, kNoControlId, kBackendLineLeft, kBackendLineTop,
                         about.w - 2 * kBackendLineLeft, kBackendLineHeight, "Valves: " + parts.backend, 0});
  return about;
}

}  // namespace sorvenna
