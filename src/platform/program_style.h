#pragma once

#include <QIcon>
#include <QProxyStyle>

namespace sorvenna {

// The platform's widget style, except for the icon of the menu bar's
// extension button (shown only when the menu does not fit). Qt reads that
// icon's files by content, which loads and asks every image plugin (GIF,
// ICO, JPEG and libjpeg with it) before the first frame; the same files read
// as PNG, with no guessing, need none of them.
class ProgramStyle final : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

// Makes it the application's style; before the first window is built.
void InstallProgramStyle();

}  // namespace sorvenna
