#include "platform/help_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace sorvenna {

QString FindHelpFile(const QString& programDir) {
  const QDir dir(programDir);
  const QString beside = dir.filePath(QString::fromLatin1(kHelpFileName));
  const QString shared = QDir::cleanPath(dir.filePath(QStringLiteral("../share/sorvenna/") + kHelpFileName));
  if (QFileInfo(beside).isFile()) return beside;
  if (QFileInfo(shared).isFile()) return shared;
  return beside;
}

QString FindHelpViewer(const QString& programDir) {
  const QString beside = QDir(programDir).filePath(QString::fromLatin1(kHelpViewerName));
  if (QFileInfo(beside).isExecutable()) return beside;
  const QString onPath = QStandardPaths::findExecutable(QString::fromLatin1(kHelpViewerName));
  return onPath.isEmpty() ? beside : onPath;
}

void DetachedHelpEngine::OpenIndex() {
  QProcess::startDetached(FindHelpViewer(programDir_), {FindHelpFile(programDir_)});
}

}  // namespace sorvenna
