#pragma once

#include <QIcon>
#include <QProxyStyle>

namespace sorvenna {

// The platform's widget style, except for the icon of the menu bar's
// extension button (shown only when the menu does not fit). Qt reads that
// icon's files by content, which loads and asks every image plugin (GIF,
// ICO, JPEG and libjpeg with it) before the first frame. Here the same files
// are read as PNG, with no guessing, and only when the icon is first drawn:
// even a read with its format named has Qt look through every image
// plugin's metadata.
class ProgramStyle final : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

// Makes it the application's style; before the first window is built.
void InstallProgramStyle();

}  // namespace sorvenna
