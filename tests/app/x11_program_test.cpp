// The built program on a real X server (Xvfb), worked with real keys
// (xdotool), ended in the middle of a run by what the operator did not
// choose: each ending signal, and the X server going away. The run record
// says what the valves were given last; the settings file what was saved.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "app/display_loss.h"
#include "record/record_reader.h"
#include "store/settings_file.h"
#include "store/settings_record.h"
#include "support/case_name.h"
#include "support/program_process.h"
#include "support/virtual_display.h"

namespace sorvenna {
namespace {

constexpr int kWaitMs = 30000;
constexpr std::uint8_t kStopMask = 0b0110;

QProcessEnvironment OnDisplay(const QString& display) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", display);
  return environment;
}

// What an X client tool printed on the display, when it ran and succeeded.
std::optional<QByteArray> ToolOutput(const QString& display, const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.setProcessEnvironment(OnDisplay(display));
  process.start(tool, arguments);
  if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

// xdotool on the display: true when it ran and succeeded.
bool XdoTool(const QString& display, const QStringList& arguments) {
  return ToolOutput(display, "xdotool", arguments).has_value();
}

// A window manager says that it manages the screen by the root window's
// check property, once it has taken the screen over.
bool WaitUntilManaged(const QString& display) {
  QDeadlineTimer deadline(kWaitMs);
  while (!deadline.hasExpired()) {
    const auto check = ToolOutput(display, "xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"});
    if (check && check->contains("window id")) return true;
    QThread::msleep(20);
  }
  return false;
}

// The screen's pixels where the window of that title is, as the X server
// shows them (ImageMagick's import reads them from the root window); null
// when there is no such window. xwininfo gives where the window is on the
// screen, inside the manager's frame.
QImage ShownPixels(const QString& display, const QString& title) {
  const auto window = ToolOutput(display, "xdotool", {"search", "--onlyvisible", "--name", title});
  if (!window || window->trimmed().isEmpty()) return {};
  const auto info = ToolOutput(display, "xwininfo", {"-id", QString::fromLatin1(window->split('\n').first())});
  if (!info) return {};
  std::map<QByteArray, int> values;
  for (const QByteArray& line : info->split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) values[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed().toInt();
  }
  const QString crop = QStringLiteral("%1x%2+%3+%4")
                           .arg(values["Width"])
                           .arg(values["Height"])
                           .arg(values["Absolute upper-left X"])
                           .arg(values["Absolute upper-left Y"]);
  const auto png = ToolOutput(display, "import", {"-window", "root", "-crop", crop, "png:-"});
  // Compared pixel by pixel, whatever layout the PNG chose.
  return png ? QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
}

// The window's pixels once two looks in a row agree: a move has been
// drawn, wherever the window ends up.
QImage SettledPixels(const QString& display, const QString& title) {
  QImage last;
  QImage shown = ShownPixels(display, title);
  QDeadlineTimer deadline(kWaitMs);
  while (!deadline.hasExpired() && (shown.isNull() || shown != last)) {
    QThread::msleep(20);
    last = shown;
    shown = ShownPixels(display, title);
  }
  return shown;
}

// The share of the picture's pixels whose grey level `counts`.
template <class Counts>
double ShareOf(const QImage& picture, Counts counts) {
  if (picture.isNull()) return 0;
  qsizetype counted = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (counts(qGray(picture.pixel(x, y)))) ++counted;
    }
  }
  return static_cast<double>(counted) / static_cast<double>(picture.width() * picture.height());
}

// The dialog's face, and the texts and frames drawn on it.
double LightShare(const QImage& picture) {
  return ShareOf(picture, [](int grey) { return grey > 160; });
}
double DarkShare(const QImage& picture) {
  return ShareOf(picture, [](int grey) { return grey < 96; });
}

// The columns where `shown` differs from `clean` down at least `rows` rows:
// the run's cursor line, as the screen shows it.
std::vector<int> LineColumns(const QImage& shown, const QImage& clean, int rows) {
  std::vector<int> columns;
  if (shown.size() != clean.size()) return columns;
  for (int x = 0; x < shown.width(); ++x) {
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) differing += shown.pixel(x, y) != clean.pixel(x, y) ? 1 : 0;
    if (differing >= rows) columns.push_back(x);
  }
  return columns;
}

// Valve 1 opens 50 ms into a cycle of 20 s and stays open; Stop opens
// valves 2 and 3 instead.
TSettings OneValveOpenSettings() {
  TSettings settings = DefaultSettings();
  TMethod& method = settings.Methods[0];
  method.ValveTimes[0].Assign("0.05,19");
  method.StopValves = kStopMask;
  return settings;
}

// How the X server gets the window's pixels: from memory it shares with the
// program (MIT-SHM), or in the requests, as an X server without MIT-SHM or on
// another machine gets them.
enum class Pixels { kSharedMemory, kInRequests };

class X11ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    if (display_.Name().isEmpty()) GTEST_SKIP() << "no Xvfb could be started";
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(std::filesystem::create_directory(Records()));
    const TSettings settings = OneValveOpenSettings();
    QFile file(dir_.filePath("sorvenna.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(&settings), sizeof settings);
  }
  void TearDown() override {
    if (program_.state() == QProcess::NotRunning) return;
    program_.kill();
    program_.waitForFinished(kWaitMs);
  }

  std::filesystem::path Records() const { return dir_.filePath("runs").toStdString(); }

  // The program on the display, its window found and given the focus.
  void StartProgram(Pixels pixels = Pixels::kSharedMemory) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_.Name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("QT_XCB_NO_MITSHM");
    if (pixels == Pixels::kInRequests) environment.insert("QT_XCB_NO_MITSHM", "1");
    program_.setProcessEnvironment(environment);
    program_.setWorkingDirectory(dir_.path());
    program_.start(QStringLiteral(SORVENNA_BINARY), {"--record=runs"});
    ASSERT_TRUE(program_.waitForStarted(kWaitMs));
    ASSERT_TRUE(XdoTool(display_.Name(), {"search", "--sync", "--onlyvisible", "--name", "^Sorvenna - simulated card$",
                                          "windowfocus", "--sync", "%1"}));
  }
  bool Keys(const QStringList& keys) { return XdoTool(display_.Name(), QStringList{"key"} + keys); }

  // F9, then the wait until the run has opened valve 1, as its record shows.
  void RunUntilTheValveIsOpen() {
    ASSERT_TRUE(Keys({"F9"}));
    QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
      const RecordedRun run = Record();
      if (!run.rows.empty() && run.rows.back().cause == WriteCause::Event && run.rows.back().mask == 1) return;
      QThread::msleep(20);
    }
    FAIL() << "the run did not open valve 1";
  }

  // The one record in the folder, as far as it is written.
  RecordedRun Record() const {
    for (const auto& entry : std::filesystem::directory_iterator(Records())) {
      QFile file(QString::fromStdString(entry.path().string()));
      if (!file.open(QIODevice::ReadOnly)) continue;
      QByteArray text = file.readAll();
      // A record still going has no end line: one is made up to read its rows.
      if (!text.contains("# end,")) text += "# end,going,0\r\n";
      return ReadRunRecord(text.toStdString()).run.value_or(RecordedRun{});
    }
    return {};
  }
  // The last write is the Stop mask, after the run's valve 1, and the
  // record ends with `how`.
  void ExpectStoppedAndRecorded(const std::string& how) const {
    const RecordedRun run = Record();
    EXPECT_EQ(run.end, how);
    EXPECT_FALSE(run.cut);
    ASSERT_GE(run.rows.size(), 3u);
    EXPECT_EQ(run.rows[run.rows.size() - 2].mask, 1);
    EXPECT_EQ(run.rows.back().cause, WriteCause::Stop);
    EXPECT_EQ(run.rows.back().mask, kStopMask);
  }
  TSettings Saved() const {
    const LoadResult loaded = LoadSettings(dir_.path().toStdString());
    EXPECT_EQ(loaded.errorCode, 0);
    return loaded.settings;
  }

  VirtualDisplay display_;
  QTemporaryDir dir_;
  QProcess program_;
};

struct SignalCase {
  const char* name;
  int signal;
};

void PrintTo(const SignalCase& tested, std::ostream* out) { *out << tested.name; }

class X11ProgramSignalled : public X11ProgramTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(X11ProgramSignalled, WritesTheStopMaskBeforeTheSave) {
  StartProgram();
  RunUntilTheValveIsOpen();
  ASSERT_TRUE(WaitUntilCatches(program_, GetParam().signal));
  ::kill(static_cast<pid_t>(program_.processId()), GetParam().signal);
  ASSERT_TRUE(program_.waitForFinished(kWaitMs));
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), 0) << program_.readAllStandardError().toStdString();
  ExpectStoppedAndRecorded(std::string("signal ") + GetParam().name);
  EXPECT_EQ(Saved().Methods[0].StopValves, kStopMask);
}

INSTANTIATE_TEST_SUITE_P(Signals, X11ProgramSignalled,
                         testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                         SignalCase{"SIGHUP", SIGHUP}),
                         CaseName());

// The X server goes while a run goes on, after an edit of the session: the
// run gets its Stop mask, the edit is saved, and the program says why it
// ends, with a status of its own.
TEST_F(X11ProgramTest, TheDisplayGoingSavesTheSessionAndSaysWhy) {
  StartProgram();
  ASSERT_EQ(Saved().PrecisionWork, 0);
  ASSERT_TRUE(Keys({"alt+s", "p"}));  // Setup > Precision work
  RunUntilTheValveIsOpen();
  display_.End();
  ASSERT_TRUE(program_.waitForFinished(kWaitMs));
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), kDisplayLostStatus);
  const QStringList lines = ProgramLines(program_.readAllStandardError());
  EXPECT_EQ(lines, (QStringList{"sorvenna: the connection to the X server broke (X11 error 1); the program ends",
                                "sorvenna: the settings were saved"}));
  ExpectStoppedAndRecorded("display lost");
  EXPECT_EQ(Saved().PrecisionWork, 1);
}

// What a run draws reaches the screen as it is drawn, with nothing the
// window must be exposed for: the line moves along the chart one column at
// a time, Stop takes it away and lights the Stop mask's lamps, and the
// window's whole picture, put on the screen afresh when it is mapped again,
// is what the screen showed already. So whether the server reads the
// window's pixels from memory it shares or gets them in requests.
class X11ProgramPixels : public X11ProgramTest, public testing::WithParamInterface<Pixels> {};

TEST_P(X11ProgramPixels, TheScreenShowsTheRunAsTheWindowDrawsIt) {
  StartProgram(GetParam());
  const QString title = "^Sorvenna - simulated card$";
  // As big as the screen, so that the chart is on it.
  ASSERT_TRUE(XdoTool(display_.Name(),
                      {"search", "--onlyvisible", "--name", title, "windowsize", "--sync", "%1", "1024", "768"}));
  const QImage clean = SettledPixels(display_.Name(), title);
  ASSERT_FALSE(clean.isNull());
  // Most of the chart's height on a screen 768 pixels high, and far more
  // than a lamp's.
  const int lineRows = 300;
  RunUntilTheValveIsOpen();
  std::set<int> columns;
  QDeadlineTimer deadline(kWaitMs);
  while (!deadline.hasExpired() && columns.size() < 3) {
    const std::vector<int> line = LineColumns(ShownPixels(display_.Name(), title), clean, lineRows);
    if (line.size() == 1) columns.insert(line.front());
  }
  EXPECT_GE(columns.size(), 3u) << "the screen did not show the line move";
  ASSERT_TRUE(Keys({"F10"}));  // Stop
  const QImage stopped = SettledPixels(display_.Name(), title);
  EXPECT_TRUE(LineColumns(stopped, clean, lineRows).empty());
  EXPECT_FALSE(stopped == clean) << "the Stop mask's lamps are not on the screen";
  const auto window = ToolOutput(display_.Name(), "xdotool", {"search", "--onlyvisible", "--name", title});
  ASSERT_TRUE(window.has_value());
  const QString id = QString::fromLatin1(window->split('\n').first());
  ASSERT_TRUE(XdoTool(display_.Name(), {"windowunmap", "--sync", id}));
  ASSERT_TRUE(XdoTool(display_.Name(), {"windowmap", "--sync", id}));
  EXPECT_TRUE(SettledPixels(display_.Name(), title) == stopped)
      << "the screen showed less than the window had drawn until it was mapped again";
}

INSTANTIATE_TEST_SUITE_P(Pixels, X11ProgramPixels, testing::Values(Pixels::kSharedMemory, Pixels::kInRequests),
                         [](const testing::TestParamInfo<Pixels>& tested) {
                           return tested.param == Pixels::kSharedMemory ? "SharedMemory" : "InRequests";
                         });

// The About box under a window manager, which frames the box and maps it
// after Qt has drawn it once: the screen shows the box as it is, not a black
// area (or what lay beneath) until something exposes the box again. Moved
// away, the box is drawn anew where it goes; opened again, it shows the same
// picture at once.
TEST_F(X11ProgramTest, TheAboutBoxShowsItsFaceUnderAWindowManager) {
  QProcess manager;
  manager.setProcessEnvironment(OnDisplay(display_.Name()));
  manager.start("openbox", {});
  ASSERT_TRUE(manager.waitForStarted(kWaitMs));
  ASSERT_TRUE(WaitUntilManaged(display_.Name()));
  StartProgram();
  // The pointer out of the way, so that no button is drawn as under it.
  ASSERT_TRUE(XdoTool(display_.Name(), {"mousemove", "1023", "767"}));
  const QString about = "^Sorvenna$";
  ASSERT_TRUE(Keys({"alt+h", "a"}));  // Help > About
  ASSERT_TRUE(XdoTool(display_.Name(), {"search", "--sync", "--onlyvisible", "--name", about, "windowmove", "0", "0"}));
  const QImage moved = SettledPixels(display_.Name(), about);
  EXPECT_GT(LightShare(moved), 0.5);
  EXPECT_GT(DarkShare(moved), 0.01);
  ASSERT_TRUE(Keys({"Return"}));
  ASSERT_TRUE(Keys({"alt+h", "a"}));
  ASSERT_TRUE(XdoTool(display_.Name(), {"search", "--sync", "--onlyvisible", "--name", about}));
  QImage shown;
  QDeadlineTimer deadline(kWaitMs);
  while (!deadline.hasExpired() && shown != moved) {
    shown = ShownPixels(display_.Name(), about);
    QThread::msleep(20);
  }
  EXPECT_TRUE(shown == moved) << "the box opened again does not show the picture it had after the move";
  ASSERT_TRUE(Keys({"Return"}));
  manager.kill();
  manager.waitForFinished(kWaitMs);
}

}  // namespace
}  // namespace sorvenna
