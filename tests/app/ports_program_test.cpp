// The real-ports card for a process that holds no port permission: the
// program starts all the same, says why on standard error, and finds no
// card anywhere, without ever touching a port it may not touch.
#include <linux/capability.h>
#include <sys/prctl.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <csignal>

#include "card/linux_ports.h"
#include "dialog_templates.h"
#include "editor/command_ids.h"
#include "simulated_window.h"
#include "support/program_process.h"

namespace sorvenna {
namespace {

TEST(PortsProgram, StartsWithoutPortPermissionSaysWhyAndSavesAtTheEnd) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSettings settings = DefaultSettings();
  settings.InterfaceAddress.Set(0x240);
  {
    QFile file(dir.filePath("sorvenna.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(&settings), sizeof settings);
  }
  QProcess program;
  PrepareOffscreen(program, dir.path());
  // Whoever runs the tests, the program gets no capability to take ports.
  program.setChildProcessModifier([] { prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0); });
  program.start(QStringLiteral(SORVENNA_BINARY), {"--card=ports"});
  ASSERT_TRUE(program.waitForStarted(30000));
  ASSERT_TRUE(WaitUntilCatches(program, SIGTERM));
  QThread::msleep(200);  // let it show its window
  ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);

  const QStringList lines = ProgramLines(program.readAllStandardError());
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  const QString& line = lines.front();
  EXPECT_TRUE(line.startsWith("sorvenna: ") && !line.startsWith("sorvenna: sorvenna")) << line.toStdString();
  EXPECT_TRUE(line.contains("no card answering")) << line.toStdString();
  // The reason: the missing capability, a kernel in lockdown, or a system
  // that offers no port access at all.
  EXPECT_TRUE(line.contains("CAP_SYS_RAWIO") || line.contains("lockdown") || line.contains("no access to I/O ports"))
      << line.toStdString();
  QFile saved(dir.filePath("sorvenna.ini"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray(reinterpret_cast<const char*>(&settings), sizeof settings));
}

// The window over the real ports with no permission held: no card answers
// at any address, and Run says so.
TEST(PortsWindow, FindsNoCardAtAnyAddress) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  LinuxPorts ports{PortGrant{}};
  CountingBeeper beeper;
  CountingHelp help;
  TSequencerWindow window({ports, QSize(640, 480), beeper, help, dir.path().toStdString(), SteadyClock()});
  window.SetLoopEnd([](int) {});
  ASSERT_EQ(window.PrepareWindow(), 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.ActivateAccelerators();

  QStringList statuses;
  ASSERT_TRUE(WithDialog(
      [&](TemplateDialog& dialog) {
        auto* list = dynamic_cast<QComboBox*>(dialog.Item(kAddressList));
        QTest::keyClick(dialog.Item(kDialogOk), Qt::Key_Tab);
        for (int entry = 0; entry < list->count(); ++entry) {
          statuses << list->currentText() + " " + dialog.ItemText(kAddressStatus);
          QTest::keyClick(list, Qt::Key_Down);
        }
        QTest::keyClick(&dialog, Qt::Key_Escape);
      },
      [&] { window.Menu().Find(kInterfaceSetupCommand)->trigger(); }));
  EXPECT_EQ(statuses, (QStringList{"$220 not ready", "$228 not ready", "$230 not ready", "$238 not ready",
                                   "$240 not ready", "$248 not ready", "$280 not ready", "$288 not ready"}));

  QString shown;
  QTimer::singleShot(0, &window, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  QTest::mouseClick(window.Controls().Find(kRunButton), Qt::LeftButton);
  EXPECT_EQ(shown, "Interface LPQ-716 error.");
  EXPECT_EQ(window.RunState(), kNoState);
  EXPECT_FALSE(window.TimerRunning());
}

}  // namespace
}  // namespace sorvenna
