#include "platform/help_engine.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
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

DetachedHelpEngine::~DetachedHelpEngine() {
  if (viewer_.pidfd >= 0) close(viewer_.pidfd);
}

// A pidfd turns readable once its process has ended.
bool DetachedHelpEngine::ViewerOpen() const {
  if (viewer_.pidfd < 0) return false;
  pollfd ended{viewer_.pidfd, POLLIN, 0};
  return poll(&ended, 1, 0) == 0;
}

void DetachedHelpEngine::OpenIndex() {
  if (ViewerOpen() && syscall(SYS_pidfd_send_signal, viewer_.pidfd, kShowIndexSignal, nullptr, 0) == 0) return;
  if (viewer_.pidfd >= 0) close(viewer_.pidfd);
  // The viewer starts with the signal ignored (that survives exec) until it
  // listens for it, so that an F1 pressed while it starts cannot end it.
  std::signal(kShowIndexSignal, SIG_IGN);
  viewer_ = StartDetachedWithoutPorts(FindHelpViewer(programDir_), {FindHelpFile(programDir_)});
}

}  // namespace sorvenna
