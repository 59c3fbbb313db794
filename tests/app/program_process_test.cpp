// The built program run as the operator runs it, in a temporary directory:
// a settings file that cannot be read at start, or written at the end, ends
// it with the status of each, the system's code in the message; the ending
// signals save the settings like closing the window.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>

#include "support/program_process.h"

namespace sorvenna {
namespace {

// Runs the built program and its help viewer as child processes against a settings file in a
// temporary directory, and judges them by exit code, output and the files left behind. The tests
// share no files: each gets its own directory and one QProcess, which some start several times in
// turn. A signal test first waits for the start, then for WaitUntilCatches, and only then sends
// the signal, because before a handler is installed the default action would kill the program
// without a save.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    PrepareOffscreen(program_, dir_.path());
  }
  // A failed ASSERT returns from the test at once, perhaps with the child still running. SIGKILL
  // cannot be caught, so the child is gone before the directory is removed.
  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished();
    }
  }

  QString SettingsPath() const { return dir_.filePath("sorvenna.ini"); }
  // A file that is missing or cannot be opened gives an empty array, so a check for 9575 bytes
  // fails on it too.
  QByteArray Settings() const {
    QFile file(SettingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  QProcess program_;
};

constexpr int kReadFailedStatus = 5;
constexpr int kSaveFailedStatus = 6;

TEST_F(ProgramTest, AShortSettingsFileEndsTheProgramWithTheReadStatusAndCode100) {
  const QByteArray shortFile(9574, '\x01');
  {
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(shortFile);
  }
  program_.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), kReadFailedStatus);
  const QStringList lines = ProgramLines(program_.readAllStandardError());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.front().contains("Runtime error 100")) << lines.front().toStdString();
  EXPECT_TRUE(lines.front().contains(SettingsPath())) << lines.front().toStdString();
  EXPECT_EQ(Settings(), shortFile);
}

// A FIFO at the name on a display where a box would wait for a click (Qt's
// VNC platform, which nobody watches): the early read of the card address
// does not block, the start takes the default record, and the ending signal
// finds the save refused and ends at once with the code on standard error.
TEST_F(ProgramTest, AFifoAtTheNameBlocksNeitherTheStartNorAnEndingSignal) {
  ASSERT_EQ(mkfifo(SettingsPath().toLocal8Bit().constData(), 0644), 0);
  QProcessEnvironment environment = program_.processEnvironment();
  environment.insert("QT_QPA_PLATFORM", "vnc:port=0");
  program_.setProcessEnvironment(environment);
  program_.setChildProcessModifier([] { prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0); });
  program_.start(QStringLiteral(SORVENNA_BINARY), {"--card=ports"});
  ASSERT_TRUE(program_.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(program_, SIGTERM));
  ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
  ASSERT_TRUE(program_.waitForFinished(30000)) << "the shutdown waits for someone";
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), kSaveFailedStatus);
  const QString errors = QString::fromLocal8Bit(program_.readAllStandardError());
  EXPECT_TRUE(errors.contains("Runtime error 102: " + SettingsPath() + ": not a regular file")) << errors.toStdString();
  struct stat info {};
  ASSERT_EQ(lstat(SettingsPath().toLocal8Bit().constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(ProgramTest, EndingSignalsSaveTheSettings) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // Without this the file saved for the previous signal would satisfy the size check below. In
    // the first round there is nothing to remove.
    QFile::remove(SettingsPath());
    program_.start(QStringLiteral(SORVENNA_BINARY), {});
    ASSERT_TRUE(program_.waitForStarted(30000));
    ASSERT_TRUE(WaitUntilCatches(program_, signal));
    ::kill(static_cast<pid_t>(program_.processId()), signal);
    ASSERT_TRUE(program_.waitForFinished(30000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
    EXPECT_EQ(Settings().size(), 9575);
  }
}

// The report of a file that cannot be read waits in a box on a display; an
// ending signal still ends the program, with the code.
TEST_F(ProgramTest, AnEndingSignalClosesTheBoxOfAStartThatFailed) {
  {
    QFile file(SettingsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, '\x01'));
  }
  QProcessEnvironment environment = program_.processEnvironment();
  environment.insert("QT_QPA_PLATFORM", "vnc:port=0");
  program_.setProcessEnvironment(environment);
  program_.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(program_.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(program_, SIGTERM));
  ASSERT_FALSE(program_.waitForFinished(300)) << "the box does not wait";
  ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
  ASSERT_TRUE(program_.waitForFinished(30000)) << "the box waits for someone";
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), kReadFailedStatus);
  EXPECT_TRUE(QString::fromLocal8Bit(program_.readAllStandardError()).contains("Runtime error 100: " + SettingsPath()));
}

// A folder the operator may not write to: the save's error 13 is in the
// message, not in the status, which would read as a privilege kept.
TEST_F(ProgramTest, ASaveRefusedByTheSystemEndsWithTheSaveStatusAndItsCodeInTheMessage) {
  if (getuid() != 0) GTEST_SKIP() << "a made-up operator needs root";
  constexpr uid_t kOperator = 64126;
  const QString folder = dir_.filePath("readonly");
  ASSERT_TRUE(QDir().mkdir(folder));
  ASSERT_EQ(chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
  ASSERT_EQ(chown(QFile::encodeName(folder).constData(), kOperator, kOperator), 0);
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
  program_.setWorkingDirectory(folder);
  program_.start("setpriv", {"--reuid=64126", "--regid=64126", "--clear-groups", "--", SORVENNA_BINARY});
  ASSERT_TRUE(program_.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(program_, SIGTERM));
  ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), kSaveFailedStatus);
  const QStringList lines = ProgramLines(program_.readAllStandardError());
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.front().startsWith("sorvenna: Runtime error 13: ")) << lines.front().toStdString();
}

// Started once by mistake as root in an operator's folder: the file stays
// the operator's, with its mode, so the operator's next start works.
TEST_F(ProgramTest, ARootStartInAUsersFolderLeavesTheFileTheUsers) {
  // Only root can give files to another user, and only a root start could leave them owned by
  // root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root; this test runs as uid " << geteuid();
  const uid_t user = 61001;
  const QByteArray folder = dir_.path().toLocal8Bit();
  const QByteArray file = SettingsPath().toLocal8Bit();
  {
    QFile settings(SettingsPath());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QByteArray(9575, '\0'));
  }
  ASSERT_EQ(chown(folder.constData(), user, user), 0);
  // QTemporaryDir makes its folder with access for the owner only.
  ASSERT_EQ(chmod(folder.constData(), 0755), 0);
  ASSERT_EQ(chown(file.constData(), user, user), 0);
  // A mode unlike the 0644 a new file usually gets, so a save that recreates the file without
  // restoring its mode shows up.
  ASSERT_EQ(chmod(file.constData(), 0640), 0);
  program_.start(QStringLiteral(SORVENNA_BINARY), {});
  ASSERT_TRUE(program_.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(program_, SIGTERM));
  ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();
  struct stat info {};
  ASSERT_EQ(stat(file.constData(), &info), 0);
  EXPECT_EQ(info.st_uid, user);
  EXPECT_EQ(info.st_gid, user);
  // The mask drops the file type bits: 0100640 becomes 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Settings().size(), 9575);
}

TEST_F(ProgramTest, HelpAndBadArgumentsEndBeforeAnyWindow) {
  program_.start(QStringLiteral(SORVENNA_BINARY), {"--help"});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
  EXPECT_FALSE(program_.readAllStandardOutput().isEmpty());
  program_.start(QStringLiteral(SORVENNA_BINARY), {"--card=nonsense"});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_NE(program_.exitCode(), 0);
  // Checked once after both starts, so it covers the help and the bad argument alike.
  EXPECT_FALSE(QFile::exists(SettingsPath()));
}

TEST_F(ProgramTest, ARecordFolderThatIsNoFolderIsSaidBeforeAnyWindow) {
  // The temporary QFile closes at the end of the statement and leaves an empty regular file;
  // "missing" is never created.
  QFile(dir_.filePath("plain")).open(QIODevice::WriteOnly);
  for (const QString& folder : {dir_.filePath("missing"), dir_.filePath("plain")}) {
    program_.start(QStringLiteral(SORVENNA_BINARY), {"--record=" + folder});
    ASSERT_TRUE(program_.waitForFinished(30000));
    EXPECT_EQ(program_.exitCode(), 2);
    // Comparing the whole list also demands that nothing else is printed.
    EXPECT_EQ(ProgramLines(program_.readAllStandardError()),
              QStringList{"sorvenna: --record: " + folder + " is not a folder"});
    EXPECT_FALSE(QFile::exists(SettingsPath()));
  }
}

TEST_F(ProgramTest, WithARecordFolderNoFileIsWrittenUntilARun) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("runs"));
  program_.start(QStringLiteral(SORVENNA_BINARY), {"--record", "runs"});
  ASSERT_TRUE(program_.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(program_, SIGTERM));
  ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
  // No run was started, so even the ordinary shutdown must leave the folder empty.
  EXPECT_TRUE(QDir(dir_.filePath("runs")).isEmpty());
}

TEST_F(ProgramTest, HelpViewerAnswersItsOptionsBeforeAnyWindow) {
  program_.start(QStringLiteral(SORVENNA_HELP_BINARY), {"--help"});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
  EXPECT_TRUE(program_.readAllStandardOutput().startsWith("Usage: sorvenna-help [OPTION]... [FILE]\n"));
  program_.start(QStringLiteral(SORVENNA_HELP_BINARY), {"one.HLP", "two.HLP"});
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 2);
  EXPECT_TRUE(program_.readAllStandardError().contains("'two.HLP'"));
}

}  // namespace
}  // namespace sorvenna
