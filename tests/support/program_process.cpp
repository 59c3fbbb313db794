/*
 * Prepares a program's environment, polls /proc until it catches a signal, and picks its own lines
 * out of standard error.
 */
#include "support/program_process.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QThread>

#include "support/proc_status.h"

namespace sorvenna {

void PrepareOffscreen(QProcess& program, const QString& workDir) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // The card's lock in the test's own folder: tests running side by side
  // each drive a card of their own.
  environment.insert("XDG_RUNTIME_DIR", workDir);
  program.setProcessEnvironment(environment);
  program.setWorkingDirectory(workDir);
}

bool CatchesSignal(qint64 pid, int signal) {
  const std::optional<std::uint64_t> caught = ProcStatusField(static_cast<pid_t>(pid), "SigCgt");
  // Signal n is bit n - 1: SIGTERM, 15, is caught when bit 14 (0x4000) is set. A process without a
  // status entry counts as not catching.
  return caught && (*caught >> (signal - 1) & 1u) != 0;
}

bool WaitUntilCatches(const QProcess& program, int signal) {
  QDeadlineTimer deadline(30000);
  while (!CatchesSignal(program.processId(), signal) && !deadline.hasExpired()) QThread::msleep(5);
  // Looks again, so a handler set during the last sleep still counts after the deadline.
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
