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
#include <algorithm>
#include <csignal>

#include "card/address_choices.h"
#include "card/linux_ports.h"
#include "dialog_templates.h"
#include "simulated_window.h"
#include "support/case_name.h"
#include "support/modal_watch.h"
#include "support/program_process.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

// A settings file in dir whose card address is `address`; its bytes.
QByteArray WriteSettingsWithAddress(const QTemporaryDir& dir, std::uint16_t address) {
  TSettings settings = DefaultSettings();
  settings.InterfaceAddress.Set(address);
  const QByteArray bytes(reinterpret_cast<const char*>(&settings), sizeof settings);
  QFile file(dir.filePath("sorvenna.ini"));
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return bytes;
}

struct ProgramEnd {
  qint64 pid = 0;
  QStringList lines;  // what the program wrote to standard error
};

// Starts the program on the real ports, lets it show its window and ends it
// as a logout would.
ProgramEnd RunPortsProgramToItsEnd(QProcess& program) {
  program.start(QStringLiteral(SORVENNA_BINARY), {"--card=ports"});
  EXPECT_TRUE(program.waitForStarted(30000));
  const qint64 pid = program.processId();
  EXPECT_TRUE(WaitUntilCatches(program, SIGTERM));
  QThread::msleep(200);  // let it show its window
  EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
  EXPECT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  return {pid, ProgramLines(program.readAllStandardError())};
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PortsProgram, StartsWithoutPortPermissionSaysWhyAndSavesAtTheEnd) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray stored = WriteSettingsWithAddress(dir, 0x240);
  QProcess program;
  PrepareOffscreen(program, dir.path());
  // Whoever runs the tests, the program gets no capability to take ports.
  program.setChildProcessModifier([] { prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0); });

  const QStringList lines = RunPortsProgramToItsEnd(program).lines;

  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  const QString& line = lines.front();
  EXPECT_TRUE(line.startsWith("sorvenna: ") && !line.startsWith("sorvenna: sorvenna")) << line.toStdString();
  EXPECT_TRUE(line.contains("no card answering")) << line.toStdString();
  // The reason: the missing capability, a kernel in lockdown, or a system
  // that offers no port access at all.
  EXPECT_TRUE(line.contains("CAP_SYS_RAWIO") || line.contains("lockdown") || line.contains("no access to I/O ports"))
      << line.toStdString();
  EXPECT_EQ(FileBytes(dir.filePath("sorvenna.ini")), stored);
}

struct StoredAddressCase {
  const char* name;
  std::uint16_t address;
};

class StoredAddressPorts : public testing::TestWithParam<StoredAddressCase> {};

// Whatever address the file holds, the program asks the kernel for the four
// ports of each dialog address and for nothing else, recorded by a preloaded
// stand-in for ioperm that grants every request; an address that is none of
// the eight is named once on standard error and kept in the file.
TEST_P(StoredAddressPorts, OnlyTheEightCardWindowsAreEverAskedFor) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray stored = WriteSettingsWithAddress(dir, GetParam().address);
  QProcess program;
  PrepareOffscreen(program, dir.path());
  QProcessEnvironment environment = program.processEnvironment();
  environment.insert("LD_PRELOAD", QStringLiteral(SORVENNA_PORT_CALL_SHIM));
  environment.insert("SORVENNA_PORT_LOG", dir.filePath("ports.log"));
  program.setProcessEnvironment(environment);

  const ProgramEnd end = RunPortsProgramToItsEnd(program);
  const QStringList& lines = end.lines;

  QStringList expected;
  for (const char* window : {"0x220", "0x228", "0x230", "0x238", "0x240", "0x248", "0x280", "0x288"}) {
    expected << QStringLiteral("%1 ioperm %2 4 1\n").arg(end.pid).arg(window);
  }
  EXPECT_EQ(FileBytes(dir.filePath("ports.log")).toStdString(), expected.join("").toStdString());
  const bool choice =
      std::find(AddressChoices.begin(), AddressChoices.end(), GetParam().address) != AddressChoices.end();
  if (choice) {
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
  } else {
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.front().contains(QString::fromStdString(HexTestName("", GetParam().address))))
        << lines.front().toStdString();
    EXPECT_TRUE(lines.front().contains("no card answers there")) << lines.front().toStdString();
  }
  EXPECT_EQ(FileBytes(dir.filePath("sorvenna.ini")), stored);
}

INSTANTIATE_TEST_SUITE_P(EveryAddressClass, StoredAddressPorts,
                         testing::Values(StoredAddressCase{"a choice", 0x240},
                                         StoredAddressCase{"a non choice inside the span", 0x276},
                                         StoredAddressCase{"beside the disk controller", 0x1F5},
                                         StoredAddressCase{"the first serial port", 0x3F8},
                                         StoredAddressCase{"the top of the port space", 0xFFFF}),
                         CaseName{});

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
  ASSERT_EQ(window.PrepareWindow().code, 0);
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
  AnswerModal<QMessageBox>(
      [&](QMessageBox& box) {
        shown = box.text();
        box.button(QMessageBox::Ok)->click();
      },
      [&] { QTest::mouseClick(window.Controls().Find(kRunButton), Qt::LeftButton); });
  // Without the capability the process holds no port: the box says so.
  EXPECT_EQ(shown, "Interface LPQ-716 error.\nNo permission for the ports at 0x220.");
  EXPECT_EQ(window.View().RunState(), kNoState);
  EXPECT_FALSE(window.TimerRunning());
}

}  // namespace
}  // namespace sorvenna
