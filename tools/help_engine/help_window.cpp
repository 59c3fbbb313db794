#include "help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace sorvenna {

HelpWindow::HelpWindow(const QString& helpFile) {
  setWindowTitle(QStringLiteral("Sorvenna Help"));
  setOpenExternalLinks(false);
  resize(640, 480);
  const QFileInfo info(helpFile);
  QFile file(helpFile);
  if (!info.isFile()) {
    ShowFailure(helpFile, info.exists() ? QStringLiteral("it is not a file") : QStringLiteral("it does not exist"));
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    ShowFailure(helpFile, file.errorString());
    return;
  }
  file.close();
  setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
  opened_ = true;
  scrollToAnchor(QString::fromLatin1(kIndexAnchor));
}

void HelpWindow::ShowFailure(const QString& helpFile, const QString& reason) {
  setWindowTitle(QStringLiteral("Sorvenna Help - file not opened"));
  setPlainText(QStringLiteral("The help file\n\n    %1\n\ncannot be opened: %2.").arg(helpFile, reason));
}

}  // namespace sorvenna
