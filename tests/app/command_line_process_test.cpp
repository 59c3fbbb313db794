// What every program of the package does with its command line as a shell
// runs it: --version in the GNU form, --help and --version that do not end
// well where standard output takes nothing, flags that refuse a value, and
// the help viewer's status for a file it cannot show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "support/case_name.h"
#include "support/program_process.h"

namespace sorvenna {
namespace {

// Runs the built program binaries as child processes and compares their exit status, standard
// output and standard error with fixed expectations. RunProgram takes a program to its end and
// hands back an Ended, which the EveryProgram tests check for each entry of kPrograms. The viewer
// tests cannot use it, because an open viewer does not end by itself: they start it offscreen,
// wait until it catches SIGTERM, send that signal and only then read the status.
struct Program {
  const char* name;
  const char* binary;
};

const Program kPrograms[] = {{"sorvenna", SORVENNA_BINARY},
                             {"sorvenna-card", SORVENNA_CARD_BINARY},
                             {"sorvenna-help", SORVENNA_HELP_BINARY},
                             {"sorvenna-ini", SORVENNA_INI_BINARY}};

struct Ended {
  // Stays -1 when the program did not end normally; no exit code a process can return equals it,
  // so every status expectation then fails.
  int status = -1;
  QString out;
  QString err;
};

// Blocks until the program has ended. A non-empty standardOutput names a file that takes the
// program's output, and out is then empty; standard error is captured either way.
Ended RunProgram(const Program& program, const QStringList& arguments, const QString& standardOutput = {}) {
  QProcess process;
  if (!standardOutput.isEmpty()) process.setStandardOutputFile(standardOutput);
  process.start(QString::fromLatin1(program.binary), arguments);
  // A failed start, a crash and a run of over 30 seconds all give the default Ended. In the last
  // case the QProcess destructor kills the child.
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) return {};
  return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
          QString::fromLocal8Bit(process.readAllStandardError())};
}

class EveryProgram : public testing::TestWithParam<Program> {};

TEST_P(EveryProgram, GivesItsVersionInTheGnuForm) {
  const Ended ended = RunProgram(GetParam(), {"--version"});
  EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
  // Splitting at each newline leaves an empty last element, so the final "" demands that the text
  // ends in exactly one newline.
  EXPECT_EQ(ended.out.split('\n'), (QStringList{QStringLiteral("%1 " SORVENNA_VERSION).arg(GetParam().name),
                                                "Copyright (C) 2026 The Sorvenna developers",
                                                "License MIT: <https://opensource.org/licenses/MIT>.",
                                                "This is free software: you are free to change and redistribute it.",
                                                "There is NO WARRANTY, to the extent permitted by law.", ""}));
}

TEST_P(EveryProgram, AnswersItsOwnHelpOnEitherName) {
  for (const QStringList& arguments : {QStringList{"--help"}, QStringList{"-h"}}) {
    const Ended ended = RunProgram(GetParam(), arguments);
    EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
    // The blank after the name matters: "Usage: sorvenna " does not match a usage line that begins
    // "Usage: sorvenna-card".
    EXPECT_TRUE(ended.out.startsWith(QStringLiteral("Usage: %1 ").arg(GetParam().name))) << ended.out.toStdString();
  }
}

// A full disk behind standard output: said, and no success.
TEST_P(EveryProgram, EndsWithTheOutputStatusWhereStandardOutputTakesNothing) {
  for (const char* option : {"--help", "--version"}) {
    // On Linux every write to /dev/full fails with ENOSPC, whose system text is the "No space left
    // on device" looked for below.
    const Ended ended = RunProgram(GetParam(), {option}, "/dev/full");
    EXPECT_EQ(ended.status, 4) << option;
    EXPECT_TRUE(ended.err.startsWith(QStringLiteral("%1: ").arg(GetParam().name)) &&
                ended.err.contains("standard output: No space left on device"))
        << option << ": " << ended.err.toStdString();
  }
}

TEST_P(EveryProgram, RefusesAValueGivenToAFlag) {
  for (const char* given : {"--help=1", "--version=yes"}) {
    const Ended ended = RunProgram(GetParam(), {given});
    // Cuts "--help=1" down to "--help", the part the message has to name.
    const QString flag = QString::fromLatin1(given).section('=', 0, 0);
    EXPECT_EQ(ended.status, 2) << given;
    EXPECT_TRUE(ended.out.isEmpty()) << given;
    // Only the first line is compared, so further lines may follow it.
    EXPECT_EQ(ended.err.section('\n', 0, 0),
              QStringLiteral("%1: option '%2' takes no value").arg(GetParam().name, flag));
  }
}

// GoogleTest takes only letters, digits and underscores in these names, and the program names
// contain hyphens, hence TestNameOf.
INSTANTIATE_TEST_SUITE_P(Programs, EveryProgram, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& program) { return TestNameOf(program.param.name); });

struct UnreadableCase {
  const char* name;
  const char* file;
  const char* reason;
};

class UnreadableHelp : public testing::TestWithParam<UnreadableCase> {};

// The viewer shows why in its window (the operator who pressed F1 sees
// that) and says it on standard error; closed, it ends with the read status.
TEST_P(UnreadableHelp, EndsTheViewerWithTheReadStatus) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Nobody ever writes to this FIFO, so a viewer that simply opened it for reading would block.
  // The Missing case makes it too but does not use it.
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo.HLP")).constData(), 0644), 0);
  QProcess viewer;
  PrepareOffscreen(viewer, dir.path());
  // The bare file name is given here, while the message expected below carries the full path
  // inside dir.
  viewer.start(QStringLiteral(SORVENNA_HELP_BINARY), {GetParam().file});
  ASSERT_TRUE(viewer.waitForStarted(30000));
  // Before the handler is installed, SIGTERM's default action would kill the viewer, and QProcess
  // would report a crash instead of an exit code.
  ASSERT_TRUE(WaitUntilCatches(viewer, SIGTERM));
  ::kill(static_cast<pid_t>(viewer.processId()), SIGTERM);
  ASSERT_TRUE(viewer.waitForFinished(30000));
  EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer.exitCode(), 5);
  const QStringList lines = ProgramLines(viewer.readAllStandardError());
  // Comparing whole lists also fails on any additional line.
  EXPECT_EQ(lines, QStringList{QStringLiteral("sorvenna-help: cannot open the help file %1: %2")
                                   .arg(dir.filePath(GetParam().file), GetParam().reason)});
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableHelp,
                         testing::Values(UnreadableCase{"Missing", "missing.HLP", "it does not exist"},
                                         UnreadableCase{"Fifo", "fifo.HLP", "it is not a file"}),
                         CaseName{});

// Counterpart to UnreadableHelp with the same signal but a readable file: the 0 here shows that
// the 5 there comes from the file and not from being ended by SIGTERM.
TEST(ReadableHelp, EndsTheViewerWellOnAnEndingSignal) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess viewer;
  PrepareOffscreen(viewer, dir.path());
  viewer.start(QStringLiteral(SORVENNA_HELP_BINARY), {SORVENNA_HELP_FILE});
  ASSERT_TRUE(viewer.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(viewer, SIGTERM));
  ::kill(static_cast<pid_t>(viewer.processId()), SIGTERM);
  ASSERT_TRUE(viewer.waitForFinished(30000));
  EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace sorvenna
