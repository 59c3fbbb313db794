#include "platform/help_engine.h"

#include <signal.h>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/detached_program.h"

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

bool RunsProgram(qint64 pid, const QString& program) {
  const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
  return !running.isEmpty() && running == QFileInfo(program).canonicalFilePath();
}

void DetachedHelpEngine::OpenIndex() {
  const QString viewer = FindHelpViewer(programDir_);
  // The pid is checked against the viewer's file, so that a number the
  // system has given to another process since is left alone.
  if (viewerPid_ > 0 && RunsProgram(viewerPid_, viewer)) {
    ::kill(static_cast<pid_t>(viewerPid_), kShowIndexSignal);
    return;
  }
  // The viewer starts with the signal ignored (that survives exec) until it
  // listens for it, so that an F1 pressed while it starts cannot end it.
  std::signal(kShowIndexSignal, SIG_IGN);
  viewerPid_ = StartDetachedWithoutPorts(viewer, {FindHelpFile(programDir_)});
}

}  // namespace sorvenna
