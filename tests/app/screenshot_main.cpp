// Pictures of the main window for a look by eye: the window grown to the
// whole 1024 x 768 layout, during a run and after a Stop with valves 1 and
// 3 on, and its About and address dialogs. Writes DIR/run.png, stop.png,
// about.png and address.png; not a test.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <utility>

#include "app/sequencer_window.h"
#include "card/simulated_card.h"
#include "editor/command_ids.h"

namespace {

class QuietBeeper final : public sorvenna::Beeper {
 public:
  void Beep() override {}
};

class NoHelp final : public sorvenna::HelpEngine {
 public:
  void OpenIndex() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QTemporaryDir start;
  sorvenna::SimulatedCard card(0x220);
  QuietBeeper beeper;
  NoHelp help;
  sorvenna::TSequencerWindow window(
      {card, QSize(1024, 768), beeper, help, start.path().toStdString(), sorvenna::SteadyClock()});
  if (window.PrepareWindow() != 0) return 1;
  window.resize(1024, 740);
  window.show();
  window.ActivateAccelerators();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.Controls().SetText(sorvenna::TimeEditId(1), "0.5,2,3,4");
  window.Controls().SetModify(sorvenna::TimeEditId(1), true);
  window.Command(sorvenna::kCycleTimeEdit);
  window.ControlNotification(sorvenna::TimeEditId(1), sorvenna::Notification::Changed);
  window.Command(sorvenna::kRunCommand);
  QTest::qWait(2500);
  const bool ran = window.grab().save(out + "/run.png");
  window.Controls().SetChecked(sorvenna::MaskBoxId(sorvenna::kStopColumn, 0), true);
  window.Controls().SetChecked(sorvenna::MaskBoxId(sorvenna::kStopColumn, 2), true);
  window.Command(sorvenna::kStopCommand);
  QTest::qWait(100);
  const bool stopped = window.grab().save(out + "/stop.png");
  // The dialogs, each grabbed once it is up and then closed.
  bool dialogs = true;
  for (const auto& [command, name] : {std::pair{sorvenna::kAboutCommand, "about"},
                                      std::pair{sorvenna::kInterfaceSetupCommand, "address"}}) {
    QTimer::singleShot(200, &window, [&, file = QString::fromLatin1(name)] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      dialogs = dialog->grab().save(out + "/" + file + ".png") && dialogs;
      dialog->close();
    });
    window.Command(command);
  }
  std::printf("%s: run.png stop.png about.png address.png\n", qPrintable(out));
  return ran && stopped && dialogs ? 0 : 1;
}
