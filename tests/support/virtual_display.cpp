#include "support/virtual_display.h"

#include <QStandardPaths>

namespace sorvenna {

VirtualDisplay::VirtualDisplay() {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
  // -displayfd: the server picks a free number, so that tests running side
  // by side never meet, and writes it once it accepts clients.
  server_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
  if (!server_.waitForStarted(30000)) return;
  while (!server_.canReadLine() && server_.waitForReadyRead(30000)) {
  }
  const QByteArray number = server_.readLine().trimmed();
  if (!number.isEmpty()) name_ = ":" + QString::fromLatin1(number);
}

void VirtualDisplay::End() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.kill();
  server_.waitForFinished(30000);
}

VirtualDisplay::~VirtualDisplay() {
  if (server_.state() == QProcess::NotRunning) return;
  server_.terminate();
  if (!server_.waitForFinished(30000)) server_.kill();
}

}  // namespace sorvenna
