// The help engine's window: the help file at its index, a browser's Back,
// Forward, Home and Find on their keys, Esc and Ctrl+W closing it, its own
// report of a file it cannot read; and the program's F1 bringing the one
// open viewer back instead of starting another.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <csignal>

#include "bounded_file.h"
#include "help_window.h"
#include "icons.h"
#include "platform/help_engine.h"
#include "support/case_name.h"
#include "support/proc_status.h"
#include "support/program_process.h"

namespace sorvenna {
namespace {

// A page long enough to scroll: a preface, the index with a link to "Run"
// far below it, and the word "Target" once, at the end.
QString WriteHelpFile(const QTemporaryDir& dir) {
  const QString path = dir.filePath("SORVENNA.HLP");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray html = "<html><body><p>Preface</p>";
  for (int i = 0; i < 200; ++i) html += "<p>filler line</p>";
  html += "<h1><a name=\"index\"></a>The index</h1><p><a href=\"#run\">Run</a></p>";
  for (int i = 0; i < 200; ++i) html += "<p>more filler</p>";
  html += "<h2><a name=\"run\"></a>Running a method</h2><p>Target</p></body></html>";
  file.write(html);
  return path;
}

class ShownHelp : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    window_ = std::make_unique<HelpWindow>(WriteHelpFile(dir_));
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_TRUE(window_->Opened());
  }

  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window_.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  QString Fragment() const { return window_->Browser().source().fragment(); }
  int Scrolled() const { return window_->Browser().verticalScrollBar()->value(); }
  QString Selected() const { return window_->Browser().textCursor().selectedText(); }

  QTemporaryDir dir_;
  std::unique_ptr<HelpWindow> window_;
};

TEST_F(ShownHelp, OpensAtItsIndexWithTheProgramsIcon) {
  EXPECT_TRUE(window_->Browser().toPlainText().contains("The index"));
  EXPECT_GT(Scrolled(), 0);  // scrolled down to the anchor
  EXPECT_EQ(window_->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
            QImage(ProgramIcon()).convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ShownHelp, BackForwardAndHomeOnABrowsersKeys) {
  const int atIndex = Scrolled();
  window_->Browser().setFocus();
  Press(Qt::Key_Tab);  // to the link, then follow it
  Press(Qt::Key_Return);
  ASSERT_EQ(Fragment(), "run");
  const int atRun = Scrolled();
  EXPECT_GT(atRun, atIndex);
  Press(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(Fragment(), "index");
  EXPECT_EQ(Scrolled(), atIndex);
  Press(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(Fragment(), "run");
  EXPECT_EQ(Scrolled(), atRun);
  Press(Qt::Key_Home, Qt::AltModifier);
  EXPECT_EQ(Fragment(), "index");
  EXPECT_EQ(Scrolled(), atIndex);
}

TEST_F(ShownHelp, FindsWithCtrlFAndF3AroundTheEndAndSaysWhatIsNotThere) {
  Press(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(window_->FindBarShown());
  auto* findText = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(findText, nullptr);
  QTest::keyClicks(findText, "Target");
  EXPECT_EQ(Selected(), "Target");
  const int atTarget = window_->Browser().textCursor().position();
  Press(Qt::Key_F3);  // the only one: found again from the top
  EXPECT_EQ(window_->Browser().textCursor().position(), atTarget);
  QTest::keyClicks(findText, "filler");  // "Targetfiller" is nowhere
  EXPECT_EQ(Selected(), "Target");
  EXPECT_FALSE(window_->FindNext());
  bool saysNotFound = false;
  for (const QLabel* label : window_->findChildren<QLabel*>()) saysNotFound |= label->text().contains("Not found");
  EXPECT_TRUE(saysNotFound);

  findText->setText("filler line");
  Press(Qt::Key_F3);
  const int first = window_->Browser().textCursor().position();
  Press(Qt::Key_F3);
  EXPECT_GT(window_->Browser().textCursor().position(), first);
  Press(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(window_->Browser().textCursor().position(), first);
  EXPECT_EQ(Selected(), "filler line");
}

TEST_F(ShownHelp, EscClosesTheFindBarThenTheWindow) {
  Press(Qt::Key_F, Qt::ControlModifier);
  ASSERT_TRUE(window_->FindBarShown());
  Press(Qt::Key_Escape);
  EXPECT_FALSE(window_->FindBarShown());
  EXPECT_TRUE(window_->isVisible());
  Press(Qt::Key_Escape);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(ShownHelp, CtrlWClosesTheWindow) {
  Press(Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(ShownHelp, ShowIndexBringsTheWindowBackAtTheIndex) {
  const int atIndex = Scrolled();
  window_->Browser().verticalScrollBar()->setValue(0);
  window_->showMinimized();
  window_->ShowIndex();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());
  EXPECT_EQ(Fragment(), "index");
  EXPECT_EQ(Scrolled(), atIndex);
}

TEST(HelpWindow, NamesAFileItCannotReadWithItsFullPath) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkdir("SORVENNA.HLP");
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  struct Case {
    QString given;
    QString named;
    const char* reason;
  };
  const Case cases[] = {{"missing.HLP", dir.filePath("missing.HLP"), "does not exist"},
                        {"SORVENNA.HLP", dir.filePath("SORVENNA.HLP"), "not a file"}};
  for (const Case& c : cases) {
    HelpWindow window(c.given);
    EXPECT_FALSE(window.Opened());
    EXPECT_TRUE(window.Browser().toPlainText().contains("    " + c.named + "\n")) << c.reason;
    EXPECT_TRUE(window.Browser().toPlainText().contains(c.reason)) << c.reason;
  }
  QDir::setCurrent(before);
}

struct ResourceCase {
  const char* name;
  QString path;         // in the case's folder, or absolute
  const char* problem;  // empty: read whole
};

class BoundedResource : public testing::TestWithParam<ResourceCase> {};

// Pages and pictures are read only from regular files of a bounded size,
// never waited on: a FIFO, a device or a huge file is refused at once.
TEST_P(BoundedResource, IsReadOnlyFromABoundedRegularFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    QFile small(dir.filePath("small.png"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("0123456789");
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kLargestHelpResource + 1));  // sparse
  }
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0644), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
  const QString path = GetParam().path.startsWith('/') ? GetParam().path : dir.filePath(GetParam().path);
  const BoundedRead read = ReadRegularFile(path);
  EXPECT_EQ(read.problem, QString::fromLatin1(GetParam().problem));
  if (read.problem.isEmpty())
    EXPECT_EQ(read.bytes, "0123456789");
  else
    EXPECT_TRUE(read.bytes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Files, BoundedResource,
                         testing::Values(ResourceCase{"ASmallPicture", "small.png", ""},
                                         ResourceCase{"AFifo", "fifo.png", "it is not a file"},
                                         ResourceCase{"TheEndlessDevice", "/dev/zero", "it is not a file"},
                                         ResourceCase{"AFolder", "folder.png", "it is not a file"},
                                         ResourceCase{"AHugeFile", "huge.png", "it is larger than 4194304 bytes"},
                                         ResourceCase{"AFileThatTellsNoSize", "/proc/self/status",
                                                      "it changed while it was read"},
                                         ResourceCase{"AMissingFile", "missing.png", "it does not exist"}),
                         CaseName{});

// A page whose pictures name the endless device, a FIFO and a huge file
// opens at once with its text, the pictures left out.
TEST(HelpWindow, OpensAPageWhosePicturesCannotBeReadWithoutWaitingOrGrowing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0644), 0);
  {
    QFile huge(dir.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(qint64{1} << 32));  // sparse
  }
  {
    QFile garbled(dir.filePath("garbled.png"));
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    garbled.write("not a picture");
  }
  const QString page = dir.filePath("SORVENNA.HLP");
  QFile file(page);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "<html><body><h1><a name=\"index\"></a>Pictures</h1><img src=\"/dev/zero\" width=\"10\" height=\"10\">"
      "<img src=\"fifo.png\"><img src=\"huge.png\"><img src=\"file:///dev/zero\"><img src=\"garbled.png\">"
      "<p>After them</p></body></html>");
  file.close();
  // From the page's folder: a picture that cannot be shown must not be
  // loaded again by its bare name, which there names the FIFO.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  {
    HelpWindow window(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.Opened());
    EXPECT_TRUE(window.Failure().isEmpty());
    EXPECT_TRUE(window.Browser().toPlainText().contains("After them"));
    window.grab();  // the pictures asked for when drawn
    HelpWindow fifo(dir.filePath("fifo.png"));
    EXPECT_FALSE(fifo.Opened());
    EXPECT_TRUE(fifo.Failure().endsWith("fifo.png: it is not a file")) << fifo.Failure().toStdString();
  }
  QDir::setCurrent(before);
}

TEST(HelpWindow, ShowsTheProgramsOwnHelpFile) {
  HelpWindow window(QStringLiteral(SORVENNA_HELP_FILE));
  EXPECT_TRUE(window.Opened());
  EXPECT_TRUE(window.Browser().toPlainText().contains("Help Index"));
}

bool WaitFor(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(30000);
  while (!condition() && !deadline.hasExpired()) QThread::msleep(5);
  return condition();
}

bool Alive(qint64 pid, const QString& viewer) {
  return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == QFileInfo(viewer).canonicalFilePath();
}

// Gone, or a zombie: a process on its way out still takes signals.
bool Ended(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The real viewer started as F1 starts it, on the offscreen platform this
// runner sets for the processes it starts.
TEST(HelpViewerProcess, F1AgainSignalsTheOpenViewerInsteadOfStartingAnother) {
  const QString viewer = QStringLiteral(SORVENNA_HELP_BINARY);
  DetachedHelpEngine engine(QFileInfo(viewer).path());
  engine.OpenIndex();
  const qint64 first = engine.ViewerPid();
  ASSERT_GT(first, 0);
  // From its first instruction on, the request cannot end it: ignored until
  // it listens, caught after.
  const std::uint64_t bit = std::uint64_t{1} << (kShowIndexSignal - 1);
  const auto handled = (ProcStatusField(static_cast<pid_t>(first), "SigIgn").value_or(0) |
                        ProcStatusField(static_cast<pid_t>(first), "SigCgt").value_or(0));
  EXPECT_NE(handled & bit, 0u);
  ASSERT_TRUE(WaitFor([&] { return CatchesSignal(first, kShowIndexSignal); }));

  for (int press = 0; press < 3; ++press) {
    engine.OpenIndex();
    EXPECT_EQ(engine.ViewerPid(), first);
  }
  EXPECT_TRUE(CatchesSignal(first, kShowIndexSignal));
  EXPECT_TRUE(Alive(first, viewer));

  // Once it is closed, F1 starts a new one.
  ::kill(static_cast<pid_t>(first), SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return Ended(first); }));
  engine.OpenIndex();
  const qint64 second = engine.ViewerPid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  ::kill(static_cast<pid_t>(second), SIGKILL);
}

// What the probe standing in for the viewer with `pid` reports when asked:
// whether it got the viewer's signal. It ends then, and its files go, for
// the next process that is given its id.
QString AskProbe(const QString& dir, pid_t pid) {
  const QString report = QStringLiteral("%1/report.%2").arg(dir).arg(pid);
  ::kill(pid, SIGUSR2);
  if (!WaitFor([&] { return QFile::exists(report); })) return QStringLiteral("no report");
  QFile file(report);
  const QString said = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
  QFile::remove(report);
  QFile::remove(QStringLiteral("%1/ready.%2").arg(dir).arg(pid));
  return said;
}

// In a pid namespace of its own, as its first process: the viewer ends, its
// id is given at once to another process running the same program (the
// namespace's last id set back, which root may), and F1 again. The test's
// outcome is the exit status, 0 when F1 left the other process alone and
// started a new viewer.
[[noreturn]] void ViewerIdGivenToAnother(const QString& dir) {
  DetachedHelpEngine engine(dir);
  engine.OpenIndex();
  const auto viewer = static_cast<pid_t>(engine.ViewerPid());
  if (viewer <= 0 || !WaitFor([&] { return QFile::exists(QStringLiteral("%1/ready.%2").arg(dir).arg(viewer)); }))
    _exit(10);
  engine.OpenIndex();  // open: signalled
  if (AskProbe(dir, viewer) != "signalled") _exit(11);
  if (waitpid(viewer, nullptr, 0) != viewer) _exit(12);  // adopted by this first process
  QFile lastId("/proc/sys/kernel/ns_last_pid");
  if (!lastId.open(QIODevice::WriteOnly) || lastId.write(QByteArray::number(viewer - 1)) <= 0) _exit(13);
  lastId.close();
  const QByteArray probe = QFile::encodeName(dir + "/sorvenna-help");
  const QByteArray helpFile = QFile::encodeName(dir + "/SORVENNA.HLP");
  const pid_t other = fork();
  if (other == 0) {
    execl(probe.constData(), probe.constData(), helpFile.constData(), nullptr);
    _exit(127);
  }
  if (other != viewer) _exit(14);  // the id was not given again: nothing shown
  if (!WaitFor([&] { return QFile::exists(QStringLiteral("%1/ready.%2").arg(dir).arg(other)); })) _exit(15);
  engine.OpenIndex();
  const auto second = static_cast<pid_t>(engine.ViewerPid());
  if (AskProbe(dir, other) != "not signalled") _exit(16);
  if (second == viewer || second <= 0) _exit(17);
  if (!WaitFor([&] { return QFile::exists(QStringLiteral("%1/ready.%2").arg(dir).arg(second)); })) _exit(18);
  _exit(AskProbe(dir, second) == "not signalled" ? 0 : 19);
}

TEST(HelpViewerProcess, F1NeverSignalsAProcessGivenTheEndedViewersId) {
  if (getuid() != 0) GTEST_SKIP() << "a pid namespace whose ids the test sets needs root";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QFile::copy(QStringLiteral(SIGNAL_PROBE), dir.filePath("sorvenna-help")));
  ASSERT_TRUE(QFile::setPermissions(dir.filePath("sorvenna-help"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const pid_t outer = fork();
  if (outer == 0) {
    // With a /proc of the namespace's own, so that its ids are the ones
    // the system shows.
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(77);
    const pid_t first = fork();
    if (first == 0) {
      if (mount("proc", "/proc", "proc", 0, nullptr) != 0) _exit(77);
      ViewerIdGivenToAnother(dir.path());
    }
    int status = 0;
    waitpid(first, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(outer, &status, 0), outer);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine gives the test no pid namespace";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step " << WEXITSTATUS(status) << " of the probe went wrong";
}

}  // namespace
}  // namespace sorvenna
