// sorvenna-icon-png SIZE FILE: the program's icon as a PNG of SIZE x SIZE
// pixels for the desktop's icon theme. The icon is pixel art, so it is only
// ever enlarged by whole factors, pixel by pixel.
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "icons.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: sorvenna-icon-png SIZE FILE\n", stderr);
    return 2;
  }
  const QImage icon(sorvenna::ProgramIcon());
  const int size = std::atoi(argv[1]);
  if (icon.isNull() || size < icon.width() || size % icon.width() != 0) {
    std::fprintf(stderr, "sorvenna-icon-png: the %dx%d icon does not scale to %s\n", icon.width(), icon.height(),
                 argv[1]);
    return 1;
  }
  // Full RGBA, which every icon theme reader takes, rather than the
  // palette the XPM arrives in.
  const QImage scaled = icon.convertToFormat(QImage::Format_ARGB32)
                            .scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (!scaled.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "sorvenna-icon-png: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
