// The help viewer started from a window that holds the card's ports: the
// child gives up every port before it executes the viewer. This runner is
// linked with the recording stand-ins for ioperm and execv, so the grant is
// only pretended and every call is written to a log with its process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>

#include "card/port_access.h"
#include "platform/help_engine.h"

namespace sorvenna {
namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList LinesOf(const QByteArray& text, const QString& pid) {
  QStringList lines;
  for (const QString& line : QString::fromLocal8Bit(text).split('\n', Qt::SkipEmptyParts)) {
    if (line.section(' ', 0, 0) == pid) lines << line.section(' ', 1);
  }
  return lines;
}

TEST(HelpViewerPorts, TheViewersProcessGivesUpEveryPortBeforeItIsExecuted) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString log = dir.filePath("ports.log");
  setenv("SORVENNA_PORT_LOG", QFile::encodeName(log).constData(), 1);
  ASSERT_TRUE(AcquirePortAccess().granted);
  // A viewer beside the program that notes its process and ends.
  const QString viewer = dir.filePath("sorvenna-help");
  {
    QFile script(viewer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/viewer.pid.part\"\n"
        "mv \"$(dirname \"$0\")/viewer.pid.part\" \"$(dirname \"$0\")/viewer.pid\"\n");
  }
  ASSERT_TRUE(QFile::setPermissions(viewer, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

  DetachedHelpEngine(dir.path()).OpenIndex();
  QDeadlineTimer deadline(30000);
  while (!QFile::exists(dir.filePath("viewer.pid")) && !deadline.hasExpired()) QThread::msleep(5);
  unsetenv("SORVENNA_PORT_LOG");

  const QString viewerPid = QString::fromLatin1(ReadAll(dir.filePath("viewer.pid"))).trimmed();
  ASSERT_FALSE(viewerPid.isEmpty()) << "the viewer did not run";
  ASSERT_NE(viewerPid, QString::number(getpid()));
  const QByteArray calls = ReadAll(log);
  EXPECT_EQ(LinesOf(calls, viewerPid), (QStringList{"ioperm 0x0 1024 0", "execv " + viewer})) << calls.toStdString();
  EXPECT_EQ(LinesOf(calls, QString::number(getpid())).size(), 8) << calls.toStdString();
}

}  // namespace
}  // namespace sorvenna
