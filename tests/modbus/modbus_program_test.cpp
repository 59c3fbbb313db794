// The built program started on a module, as an operator starts it: from the
// command line, and from the user's card file with no option at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "module_servers.h"
#include "store/exit_status.h"
#include "support/program_process.h"

namespace sorvenna {
namespace {

// Each test runs the built program in a temporary directory of its own, which holds both the card
// file and the settings file it checks. A start takes its environment from environment_, so
// setProcessEnvironment comes before every start of program_.
class ModuleProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    PrepareOffscreen(program_, dir_.path());
    // Copied after PrepareOffscreen, so that whatever it put into the process's environment is
    // kept. XDG_CONFIG_HOME then points the program at the card file WriteCardFile makes, not at
    // one of the user running the tests.
    environment_ = program_.processEnvironment();
    environment_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early with the program still running; it is ended here, before
    // its directory is removed.
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished();
    }
  }
  void WriteCardFile(const QByteArray& text) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath("config/sorvenna"));
    QFile file(dir_.filePath("config/sorvenna/card"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and so flushed, when QFile goes out of scope: the text is on disk before
    // a test starts the program.
    file.write(text);
  }
  // Started, its first line on standard error waited for, ended by SIGTERM.
  QStringList LinesOfAStart(const QStringList& arguments) {
    program_.setProcessEnvironment(environment_);
    program_.start(QStringLiteral(SORVENNA_BINARY), arguments);
    EXPECT_TRUE(program_.waitForStarted(30000));
    // Sent before a handler is in place, SIGTERM would end the program by its default action, and
    // the exit code 0 expected below would not come.
    EXPECT_TRUE(WaitUntilCatches(program_, SIGTERM));
    QByteArray errors;
    const bool said = QTest::qWaitFor(
        [&] {
          // Each read empties the process's buffer, so the pieces are gathered until they make a
          // line.
          errors += program_.readAllStandardError();
          return !ProgramLines(errors).isEmpty();
        },
        10000);
    EXPECT_TRUE(said);
    ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
    EXPECT_TRUE(program_.waitForFinished(30000));
    EXPECT_EQ(program_.exitCode(), 0);
    // What came after the last poll counts too: a message said a second time would lengthen the
    // list the test compares.
    errors += program_.readAllStandardError();
    return ProgramLines(errors);
  }

  // Declared before program_, so destroyed after it: the directory outlasts the process.
  QTemporaryDir dir_;
  QProcess program_;
  QProcessEnvironment environment_;
};

TEST_F(ModuleProgramTest, AModuleThatRefusesIsSaidOnceFromTheCommandLineOrTheCardFile) {
  const QString card = QStringLiteral("modbus-tcp:127.0.0.1:%1").arg(UnusedPort());
  const QStringList expected{"sorvenna: Modbus 127.0.0.1 unit 1: connection refused"};
  EXPECT_EQ(LinesOfAStart({"--card=" + card}), expected);
  WriteCardFile("# the bench's board\ncard=" + card.toLatin1() + "\n");
  EXPECT_EQ(LinesOfAStart({}), expected);
  // The command line wins: the simulated card says nothing.
  program_.setProcessEnvironment(environment_);
  // The card file written above still names the refusing port, so a silent standard error shows
  // that the option was taken instead.
  program_.start(QStringLiteral(SORVENNA_BINARY), {"--card=simulated"});
  ASSERT_TRUE(WaitUntilCatches(program_, SIGTERM));
  ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(ProgramLines(program_.readAllStandardError()), QStringList{});
  EXPECT_EQ(QFile(dir_.filePath("sorvenna.ini")).size(), 9575);
}

TEST_F(ModuleProgramTest, AFaultInTheCardFileNamesItsLineAndEndsWithStatusTwo) {
  WriteCardFile("card=modbus-tcp:127.0.0.1,unit=300\n");
  program_.setProcessEnvironment(environment_);
  program_.start(QStringLiteral(SORVENNA_BINARY), {});
  // No signal is sent: the program has to end by itself.
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 2);
  const QStringList lines = ProgramLines(program_.readAllStandardError());
  ASSERT_FALSE(lines.isEmpty());
  // The 1 after the path is the line within the card file, whose first line holds the fault.
  EXPECT_EQ(lines.front(), "sorvenna: " + dir_.filePath("config/sorvenna/card") +
                               ":1: unit must be a whole number from 0 to 255, not '300'");
  EXPECT_FALSE(QFile::exists(dir_.filePath("sorvenna.ini")));
}

// One module, one driver: a second window on the module the first drives
// is refused by the module's lock, naming the first, also where it writes
// the module's address another way (127.1 for 127.0.0.1).
TEST_F(ModuleProgramTest, ASecondWindowOnTheSameModuleIsRefused) {
  TcpModule module;
  ASSERT_TRUE(module.Started());
  const QString card = "--card=" + QString::fromStdString(module.CardText());
  program_.setProcessEnvironment(environment_);
  program_.start(QStringLiteral(SORVENNA_BINARY), {card});
  ASSERT_TRUE(program_.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(program_, SIGTERM));

  // Both entries are whole options, passed on as they stand.
  for (const QString& secondCard : {card, "--card=modbus-tcp:127.1:" + QString::number(module.Port())}) {
    SCOPED_TRACE(secondCard.toStdString());
    QProcess second;
    PrepareOffscreen(second, dir_.path());
    second.start(QStringLiteral(SORVENNA_BINARY), {secondCard});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), kExitCardHeld);
    // The refusal has to carry the process id of the first window, which is still running at this
    // point.
    EXPECT_TRUE(second.readAllStandardError().contains(QByteArray::number(program_.processId())));
  }

  ::kill(static_cast<pid_t>(program_.processId()), SIGTERM);
  ASSERT_TRUE(program_.waitForFinished(30000));
  EXPECT_EQ(program_.exitCode(), 0);
}

}  // namespace
}  // namespace sorvenna
