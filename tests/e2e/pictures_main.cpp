// sorvenna_pictures DOCS_DIR HELP_DIR: the pictures of the README and the
// help, each made by working a fresh window on the simulated card as the
// operator does, with the card's time set, so that the same build always
// draws the same pictures. Not a test.
//
//   DOCS_DIR/first-start.png   the window as it opens, 400 x 320, on a 1024 x 768 screen
//   DOCS_DIR/main-window.png   the window enlarged to 1024 x 740, the default method charted
//   DOCS_DIR/run.png           a three-valve method 23 s into its run
//   DOCS_DIR/run-record.csv    the run record of a method with events 23 ms apart, in common work
//   HELP_DIR/main-window.png   the window on a 640 x 480 screen with the help's example
//   HELP_DIR/timing-chart.png  the chart of the help's example alone
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "operator.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

class QuietBeeper final : public Beeper {
 public:
  void Beep() override {}
};

class NoHelp final : public HelpEngine {
 public:
  void OpenIndex() override {}
};

// One start of the program in a directory of its own, the window opened to
// `size`, the whole layout of its screen.
class Session {
 public:
  Session(QSize screen, QSize size, std::optional<RecordOptions> record = std::nullopt)
      : size_(size),
        card_(0x220, clock_.Reader()),
        window_({card_, screen, beeper_, help_, start_.path().toStdString(), SteadyClock(), std::move(record)}),
        hands_(window_) {}

  bool Open() {
    if (!start_.isValid() || window_.PrepareWindow().code != 0) return false;
    window_.show();
    if (!QTest::qWaitForWindowActive(&window_)) return false;
    window_.ActivateAccelerators();
    window_.resize(size_);
    QTest::qWait(50);
    return true;
  }

  // Run, then the card's time moved on to `seconds` into the run, a step
  // per timer tick (half a second unless given), so that each event is
  // switched about when it is due, as on a card whose time runs.
  bool RunFor(double seconds, std::int64_t kStep = StandingClock::kNsPerSecond / 2) {
    const std::int64_t start = clock_.Now();
    const auto end = start + static_cast<std::int64_t>(seconds * StandingClock::kNsPerSecond);
    hands_.Press(Qt::Key_F9);
    for (std::int64_t now = start + kStep; now <= end; now += kStep) {
      if (!clock_.MoveTo(now)) return false;
    }
    return true;
  }

  Operator& Hands() { return hands_; }
  QImage Window() { return window_.grab().toImage(); }
  QImage Client() { return hands_.Screen(); }

 private:
  QSize size_;
  QTemporaryDir start_;
  StandingClock clock_;
  SimulatedCard card_;
  QuietBeeper beeper_;
  NoHelp help_;
  TSequencerWindow window_;
  Operator hands_;
};

// The example of the help: valve 1 as in the default method, valve 2 on at
// the cycle start for 5 s and again from 15 s to the cycle end.
void TypeHelpExample(Operator& hands) { hands.TypeOver(TimeEditId(1), "0,5,10,5"); }

bool Save(const QImage& image, const QString& path) {
  const bool saved = !image.isNull() && image.save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

bool DocsFirstStart(const QDir& docs) {
  Session session(QSize(1024, 768), QSize(400, 320));
  return session.Open() && Save(session.Window(), docs.filePath("first-start.png"));
}

bool DocsMainWindow(const QDir& docs) {
  Session session(QSize(1024, 768), QSize(1024, 740));
  return session.Open() && Save(session.Window(), docs.filePath("main-window.png"));
}

bool DocsRun(const QDir& docs) {
  Session session(QSize(1024, 768), QSize(1024, 740));
  if (!session.Open()) return false;
  TypeHelpExample(session.Hands());
  session.Hands().TypeOver(TimeEditId(2), "6,2,4,2");
  session.Hands().TypeOver(kDescriptionEdit, "Valve 1 on from 1 s to 6 s,");
  for (const char* line :
       {"valve 2 at both ends of the cycle,", "valve 3 twice in the middle.", "A cycle of 20 s, three times."}) {
    session.Hands().Press(Qt::Key_Return);
    session.Hands().Type(QString::fromLatin1(line));
  }
  return session.RunFor(23.0) && Save(session.Window(), docs.filePath("run.png"));
}

// Valve 1 switches every 23 ms from 0.1 s on, valve 3 every 46 ms from
// 0.05 s, four cycles of 0.4 s, in common work: the timer's 55 ms at a time.
bool DocsRunRecord(const QDir& docs) {
  QTemporaryDir records;
  Session session(QSize(1024, 768), QSize(1024, 740),
                  RecordOptions{.folder = records.path().toStdString(),
                                .card = "simulated",
                                .cardSettings = "in the program, answering at 0x220",
                                .note = "the README's example",
                                .wallClock = [] {
                                  // 2026-12-23 10:15:02 UTC, in the zone main() sets.
                                  return std::chrono::system_clock::time_point(std::chrono::seconds(1'798'020'902));
                                }});
  if (!records.isValid() || !session.Open()) return false;
  Operator& hands = session.Hands();
  hands.TypeOver(TimeEditId(0), "0.1,0.023,0.023,0.023,0.023,0.023,0.023");
  hands.TypeOver(TimeEditId(2), "0.05,0.046,0.046,0.046");
  hands.TypeOver(kCycleTimeEdit, "0.4");
  hands.TypeOver(kCycleCountEdit, "4");
  if (!session.RunFor(1.65, StandingClock::kNsPerSecond / 1000 * 55)) return false;
  const QStringList files = QDir(records.path()).entryList(QDir::Files);
  const QString target = docs.filePath("run-record.csv");
  QFile::remove(target);
  const bool copied = files.size() == 1 && QFile::copy(QDir(records.path()).filePath(files.first()), target);
  std::printf("%s %s\n", copied ? "wrote" : "could not write", qPrintable(target));
  return copied;
}

bool HelpPictures(const QDir& help) {
  Session session(QSize(640, 480), QSize(640, 460));
  if (!session.Open()) return false;
  TypeHelpExample(session.Hands());
  // The chart spans y 280..420 on this screen; the lane labels stand to its left.
  const QImage chart = session.Client().copy(0, 276, 640, 148);
  return Save(session.Window(), help.filePath("main-window.png")) && Save(chart, help.filePath("timing-chart.png"));
}

}  // namespace
}  // namespace sorvenna

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The record's start time reads the same wherever the pictures are made.
  qputenv("TZ", "UTC");
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: sorvenna_pictures DOCS_DIR HELP_DIR\n");
    return 2;
  }
  const QDir docs(QString::fromLocal8Bit(argv[1]));
  const QDir help(QString::fromLocal8Bit(argv[2]));
  const bool made = sorvenna::DocsFirstStart(docs) && sorvenna::DocsMainWindow(docs) && sorvenna::DocsRun(docs) &&
                    sorvenna::DocsRunRecord(docs) && sorvenna::HelpPictures(help);
  return made ? 0 : 1;
}
