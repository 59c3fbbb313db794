// The built program run as the operator runs it, in a temporary directory:
// a settings file that cannot be read ends it with the code, and the ending
// signals save the settings like closing the window.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace sorvenna {
namespace {

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program_.setProcessEnvironment(environment);
    program_.setWorkingDirectory(dir_.path());
  }
  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished();
    }
  }

  QString SettingsPath() const { return dir_.filePath("sorvenna.ini"); }
  QByteArray Settings() const {
    QFile file(SettingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // True once the program catches the signal, read from its status in /proc.
  bool CatchesSignal(int signal) const {
    QFile status(QStringLiteral("/proc/%1/status").arg(program_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
  }

  QTemporaryDir dir_;
  QProcess program_;
};

TEST_F(ProgramTest, AShortSettingsFileEndsTheProgramWithCode100) {
  const QByteArray shortFile(9574, '\x01');
  {
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shortFile);
  }
  program_.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), 100);
  EXPECT_TRUE(QString::fromLocal8Bit(program_.readAllStandardError()).contains("100"));
  EXPECT_EQ(Settings(), shortFile);
}

TEST_F(ProgramTest, EndingSignalsSaveTheSettings) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    QFile::remove(SettingsPath());
    program_.start(QStringLiteral(SORVENNA_BINARY), {});
    ASSERT_TRUE(program_.waitForStarted(30000));
    QDeadlineTimer deadline(30000);
    while (!CatchesSignal(signal) && !deadline.hasExpired()) QThread::msleep(5);
    ASSERT_TRUE(CatchesSignal(signal));
    ::kill(static_cast<pid_t>(program_.processId()), signal);
    ASSERT_TRUE(program_.waitForFinished(30000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
    EXPECT_EQ(Settings().size(), 9575);
  }
}

TEST_F(ProgramTest, HelpAndBadArgumentsEndBeforeAnyWindow) {
  program_.start(QStringLiteral(SORVENNA_BINARY), {"--help"});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
  EXPECT_FALSE(program_.readAllStandardOutput().isEmpty());
  program_.start(QStringLiteral(SORVENNA_BINARY), {"--card=nonsense"});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_NE(program_.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(SettingsPath()));
}

}  // namespace
}  // namespace sorvenna
