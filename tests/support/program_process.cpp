#include "support/program_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace sorvenna {

void PrepareOffscreen(QProcess& program, const QString& workDir) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(workDir);
}

bool CatchesSignal(qint64 pid, int signal) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

bool WaitUntilCatches(const QProcess& program, int signal) {
  QDeadlineTimer deadline(30000);
  while (!CatchesSignal(program.processId(), signal) && !deadline.hasExpired()) QThread::msleep(5);
  return CatchesSignal(program.processId(), signal);
}

QStringList ProgramLines(const QByteArray& standardError) {
  QStringList lines;
  for (const QString& line : QString::fromLocal8Bit(standardError).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith("sorvenna")) lines << line;
  }
  return lines;
}

}  // namespace sorvenna
