// The built program as a lab might give it the card: a copy carrying the
// port capability as a file capability, or an operator's session passing it
// on as an ambient one, started by an ordinary user. What the running window
// holds is read from the kernel's status of its process. Root, who starts it
// by mistake, keeps only root's file rights.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <functional>

#include "card/process_privileges.h"
#include "support/case_name.h"
#include "support/child_run.h"
#include "support/proc_status.h"
#include "support/program_process.h"
#include "support/virtual_display.h"

namespace sorvenna {
namespace {

constexpr uid_t kOperatorId = 64124;
// The group the package lets drive the card, of which the operator is a member.
constexpr gid_t kLabGroup = 64127;

// How the capability reaches the operator's window, if at all.
enum class Handover { Nothing, FileCapability, AmbientCapability };

struct HeldSets {
  std::uint64_t inheritable = ~0ull, permitted = ~0ull, effective = ~0ull, ambient = ~0ull, bounding = ~0ull;
  std::uint64_t noNewPrivs = 0;
};

HeldSets ReadHeldSets(qint64 pid) {
  const auto pidValue = static_cast<pid_t>(pid);
  HeldSets sets;
  sets.inheritable = ProcStatusField(pidValue, "CapInh").value_or(~0ull);
  sets.permitted = ProcStatusField(pidValue, "CapPrm").value_or(~0ull);
  sets.effective = ProcStatusField(pidValue, "CapEff").value_or(~0ull);
  sets.ambient = ProcStatusField(pidValue, "CapAmb").value_or(~0ull);
  sets.bounding = ProcStatusField(pidValue, "CapBnd").value_or(~0ull);
  sets.noNewPrivs = ProcStatusField(pidValue, "NoNewPrivs", 10).value_or(0);
  return sets;
}

// A folder of the test's own with a copy of the program in it, reachable by
// the operator's unused uid, and the operator's own working folder.
class OperatorRun : public testing::Test {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "starting the program as another user with a capability needs root";
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) GTEST_SKIP() << "setpriv (util-linux) is missing";
    if (display_.Name().isEmpty()) GTEST_SKIP() << "no virtual display (Xvfb) for a window started with privilege";
    ASSERT_TRUE(root_.isValid());
    ASSERT_EQ(chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
    program_ = root_.filePath("sorvenna");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SORVENNA_BINARY), program_));
    ASSERT_EQ(chmod(QFile::encodeName(program_).constData(), 0755), 0);
    workDir_ = root_.filePath("work");
    ASSERT_TRUE(QDir().mkdir(workDir_));
    ASSERT_EQ(chown(QFile::encodeName(workDir_).constData(), kOperatorId, kOperatorId), 0);
  }

  void TearDown() override {
    if (window_.state() != QProcess::NotRunning) {
      window_.kill();
      window_.waitForFinished();
    }
  }

  // setcap on a copy; false where the file system or the machine refuses.
  static bool GiveTheCapability(const QString& copy) {
    const int status = QProcess::execute("setcap", {"cap_sys_rawio+ep", copy});
    return status == 0 && getxattr(QFile::encodeName(copy).constData(), "security.capability", nullptr, 0) > 0;
  }
  bool GiveTheCopyTheCapability() const { return GiveTheCapability(program_); }

  // The style plugin of the operator's own making, offered to the program
  // through its environment; the file it marks when loaded is `marker`.
  QStringList PluginEnvironment(const QString& marker) const {
    const QString plugins = root_.filePath("plugins");
    if (!QDir().mkpath(plugins + "/styles")) return {};
    QFile::copy(QStringLiteral(MARKER_STYLE_PLUGIN), plugins + "/styles/libmarker_style.so");
    return {"QT_PLUGIN_PATH=" + plugins, "QT_STYLE_OVERRIDE=markerstyle", "SORVENNA_TEST_MARKER=" + marker};
  }

  void ExpectNoCapabilityHeld() {
    const HeldSets held = ReadHeldSets(window_.processId());
    EXPECT_EQ(held.permitted, 0u);
    EXPECT_EQ(held.effective, 0u);
    EXPECT_EQ(held.inheritable, 0u);
    EXPECT_EQ(held.ambient, 0u);
    EXPECT_EQ(held.noNewPrivs, 1u);
  }

  QStringList OperatorStart(Handover handover) const {
    QStringList start{"--reuid=" + QString::number(kOperatorId), "--regid=" + QString::number(kOperatorId),
                      "--clear-groups"};
    if (handover == Handover::AmbientCapability)
      start << "--inh-caps=+sys_rawio"
            << "--ambient-caps=+sys_rawio";
    return start << "--";
  }

  // Starts the window and waits until it handles its ending signals, which
  // it sets up after giving up its privileges. A window started with
  // elevated rights lets no offscreen platform through and shows itself on
  // a virtual display.
  void StartWindow(const QString& command, const QStringList& arguments, const QStringList& extraEnvironment = {}) {
    PrepareOffscreen(window_, workDir_);
    QProcessEnvironment environment = window_.processEnvironment();
    environment.insert("HOME", workDir_);
    environment.insert("DISPLAY", display_.Name());
    for (const QString& entry : extraEnvironment) environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    window_.setProcessEnvironment(environment);
    window_.start(command, arguments);
    ASSERT_TRUE(window_.waitForStarted(30000));
    ASSERT_TRUE(WaitUntilCatches(window_, SIGTERM)) << window_.readAllStandardError().toStdString();
  }

  void EndWindow() {
    ::kill(static_cast<pid_t>(window_.processId()), SIGTERM);
    ASSERT_TRUE(window_.waitForFinished(30000));
    EXPECT_EQ(window_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window_.exitCode(), 0) << window_.readAllStandardError().toStdString();
  }

  QTemporaryDir root_;
  QString program_;
  QString workDir_;
  VirtualDisplay display_;
  QProcess window_;
};

struct WindowCase {
  const char* name;
  Handover handover;
  QStringList arguments;
};

class CapabilityHandedOver : public OperatorRun, public testing::WithParamInterface<WindowCase> {};

TEST_P(CapabilityHandedOver, TheRunningWindowHoldsNoCapabilityAndCannotGainOne) {
  if (GetParam().handover == Handover::FileCapability && !GiveTheCopyTheCapability()) {
    GTEST_SKIP() << "this machine does not let a test set a file capability (setcap) in a temporary folder";
  }
  if (GetParam().handover == Handover::AmbientCapability) {
    // The start really hands the capability over, so the window has one to give up.
    QProcess probe;
    probe.start("setpriv", OperatorStart(Handover::AmbientCapability) << "grep"
                                                                      << "^CapAmb"
                                                                      << "/proc/self/status");
    ASSERT_TRUE(probe.waitForFinished(30000));
    ASSERT_TRUE(probe.readAllStandardOutput().contains("0000000000020000"));
  }
  StartWindow("setpriv", OperatorStart(GetParam().handover) << program_ << GetParam().arguments);

  ExpectNoCapabilityHeld();
  EndWindow();
  EXPECT_EQ(QFileInfo(QDir(workDir_).filePath("sorvenna.ini")).size(), 9575);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CapabilityHandedOver,
                         testing::Values(WindowCase{"FileCapabilitySimulatedCard", Handover::FileCapability, {}},
                                         WindowCase{"FileCapabilityPorts", Handover::FileCapability, {"--card=ports"}},
                                         WindowCase{"AmbientCapabilitySimulatedCard", Handover::AmbientCapability, {}},
                                         WindowCase{
                                             "AmbientCapabilityPorts", Handover::AmbientCapability, {"--card=ports"}}),
                         CaseName{});

// A style plugin of the operator's own, offered through the environment:
// loaded by the program as the operator runs it plainly, never by a copy
// that carries the capability.
TEST_F(OperatorRun, AStylePluginFromTheEnvironmentStaysOutOfAProgramStartedWithTheCapability) {
  const QString marker = QDir(workDir_).filePath("plugin-loaded");
  const QStringList environment = PluginEnvironment(marker);

  StartWindow("setpriv", OperatorStart(Handover::Nothing) << program_, environment);
  EndWindow();
  ASSERT_TRUE(QFile::exists(marker)) << "the plugin does not load even without privilege, so this test shows nothing";
  QFile::remove(marker);

  if (!GiveTheCopyTheCapability()) {
    GTEST_SKIP() << "this machine does not let a test set a file capability (setcap) in a temporary folder";
  }
  for (const QStringList& arguments : {QStringList{}, QStringList{"--card=ports"}}) {
    StartWindow("setpriv", OperatorStart(Handover::FileCapability) << program_ << arguments, environment);
    EndWindow();
    EXPECT_FALSE(QFile::exists(marker)) << arguments.join(' ').toStdString();
  }
}

// The "Uid:" or "Gid:" line of a process's status: real, effective, saved
// and file-system id.
QString IdsOf(qint64 pid, const char* field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field)) return QString::fromLatin1(line.mid(static_cast<int>(qstrlen(field)))).simplified();
  }
  return {};
}

// A copy made set-user-ID root, the way an administrator might try to give
// operators the card: the window goes back to the operator before anything
// else (Qt would refuse to run set-user-ID at all) and keeps no capability.
TEST_F(OperatorRun, ASetUserIdRootCopyGoesBackToTheOperator) {
  struct statvfs volume = {};
  ASSERT_EQ(statvfs(QFile::encodeName(program_).constData(), &volume), 0);
  if ((volume.f_flag & ST_NOSUID) != 0) GTEST_SKIP() << "the temporary folder's file system ignores set-user-ID";
  ASSERT_EQ(chmod(QFile::encodeName(program_).constData(), 04755), 0);
  // Through env: setpriv itself would execute the program with root's rights.
  StartWindow("setpriv", OperatorStart(Handover::Nothing) << "env" << program_ << "--card=ports");

  const QString operatorIds = QStringLiteral("%1 %1 %1 %1").arg(kOperatorId);
  EXPECT_EQ(IdsOf(window_.processId(), "Uid:"), operatorIds);
  EXPECT_EQ(IdsOf(window_.processId(), "Gid:"), operatorIds);
  ExpectNoCapabilityHeld();
  EndWindow();
  EXPECT_EQ(QFileInfo(QDir(workDir_).filePath("sorvenna.ini")).ownerId(), kOperatorId);
}

// The window's environment as the kernel shows it, "NAME=value" each.
QStringList EnvironmentOf(qint64 pid) {
  QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
  if (!environ.open(QIODevice::ReadOnly)) return {};
  QStringList entries;
  for (const QByteArray& entry : environ.readAll().split('\0')) {
    if (!entry.isEmpty()) entries << QString::fromLocal8Bit(entry);
  }
  return entries;
}

// Whether a process of the operator's own may attach to the window as a
// debugger does, which is how a library gets into a running program.
bool OperatorMayTrace(qint64 pid) {
  const pid_t tracer = fork();
  if (tracer == 0) {
    if (setresgid(kOperatorId, kOperatorId, kOperatorId) != 0 || setresuid(kOperatorId, kOperatorId, kOperatorId) != 0)
      _exit(90);
    if (ptrace(PTRACE_SEIZE, static_cast<pid_t>(pid), nullptr, nullptr) != 0) _exit(errno == EPERM ? 1 : 91);
    _exit(0);  // a tracer that ends detaches
  }
  int status = 0;
  waitpid(tracer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The owner of the window's entries in /proc (the folder itself keeps its
// user's): root's for a process that is not dumpable.
uid_t ProcOwner(qint64 pid) {
  struct stat info = {};
  return stat(QFile::encodeName(QStringLiteral("/proc/%1/environ").arg(pid)).constData(), &info) == 0 ? info.st_uid
                                                                                                      : ~0u;
}

// What the operator offers a window holding the ports through the
// environment: a preloaded library, a platform that loads a driver the
// variable names, and Qt's plugin folders.
QStringList HostileEnvironment(const QString& marker, const QStringList& pluginEnvironment) {
  return pluginEnvironment +
         QStringList{"LD_PRELOAD=" + marker + ".so", "LD_LIBRARY_PATH=/nowhere",
                     "QT_QPA_PLATFORM=minimalegl",   "__EGL_VENDOR_LIBRARY_FILENAMES=" + marker + ".json",
                     "PATH=/nowhere:/usr/bin",       "LANG=C.UTF-8",
                     "SORVENNA_TEST_OTHER=1"};
}

// The card launcher, the one file that carries the capability: the window it
// executes on the real ports never held one, its environment is the few
// variables a desktop window needs, and the operator who started it cannot
// attach to it. (This machine grants no real ports; the window on the ports
// is made undumpable all the same.)
TEST_F(OperatorRun, TheCardLauncherStartsTheWindowWithoutCapabilityPluginOrForeignEnvironment) {
  const QString launcher = root_.filePath("sorvenna-card");
  ASSERT_TRUE(QFile::copy(QStringLiteral(SORVENNA_CARD_BINARY), launcher));
  // As the package installs it: root:sorvenna 2750, the operator a member.
  ASSERT_EQ(chown(QFile::encodeName(launcher).constData(), 0, kLabGroup), 0);
  ASSERT_EQ(chmod(QFile::encodeName(launcher).constData(), 02750), 0);
  if (!GiveTheCapability(launcher)) {
    GTEST_SKIP() << "this machine does not let a test set a file capability (setcap) in a temporary folder";
  }
  const QString marker = QDir(workDir_).filePath("plugin-loaded");
  QStringList member = OperatorStart(Handover::Nothing);
  member.replace(member.indexOf("--clear-groups"), "--groups=" + QString::number(kLabGroup));
  StartWindow("setpriv", member << launcher, HostileEnvironment(marker, PluginEnvironment(marker)));

  const qint64 pid = window_.processId();
  EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), program_);
  ExpectNoCapabilityHeld();
  const QString operatorIds = QStringLiteral("%1 %1 %1 %1").arg(kOperatorId);
  EXPECT_EQ(IdsOf(pid, "Gid:"), operatorIds) << "the launcher's group given up";
  QStringList names;
  for (const QString& entry : EnvironmentOf(pid)) names << entry.section('=', 0, 0);
  names.sort();
  // XDG_RUNTIME_DIR is the test's own folder, where its card lock lives.
  EXPECT_EQ(names, (QStringList{"DISPLAY", "HOME", "LANG", "PATH", "XDG_RUNTIME_DIR"}))
      << EnvironmentOf(pid).join(' ').toStdString();
  EXPECT_TRUE(EnvironmentOf(pid).contains("PATH=/usr/local/bin:/usr/bin:/bin"));
  EXPECT_EQ(ProcOwner(pid), 0u);
  EXPECT_FALSE(OperatorMayTrace(pid));
  EndWindow();
  EXPECT_FALSE(QFile::exists(marker));
  EXPECT_EQ(QFileInfo(QDir(workDir_).filePath("sorvenna.ini")).size(), 9575);
}

// The window as the kernel starts it from the launcher, before a line of
// its own runs: the probe standing in for sorvenna says whether its user
// could attach to it then. Set-group-ID, as the package installs it, the
// launcher has the kernel start the window undumpable; without the bit the
// window would be open to its user until its first lines.
TEST_F(OperatorRun, TheSetGroupIdLauncherHasTheKernelStartTheWindowUndumpable) {
  const QString launcher = root_.filePath("sorvenna-card");
  ASSERT_TRUE(QFile::copy(QStringLiteral(SORVENNA_CARD_BINARY), launcher));
  QFile::remove(program_);
  ASSERT_TRUE(QFile::copy(QStringLiteral(DUMPABLE_PROBE), program_));
  ASSERT_EQ(chmod(QFile::encodeName(program_).constData(), 0755), 0);
  ASSERT_EQ(chown(QFile::encodeName(launcher).constData(), 0, kLabGroup), 0);
  const QStringList member{"--reuid=" + QString::number(kOperatorId), "--regid=" + QString::number(kOperatorId),
                           "--groups=" + QString::number(kLabGroup), "--", launcher};
  for (const bool setGroupId : {true, false}) {
    ASSERT_EQ(chmod(QFile::encodeName(launcher).constData(), setGroupId ? 02750 : 0750), 0);
    if (!GiveTheCapability(launcher)) {
      GTEST_SKIP() << "this machine does not let a test set a file capability (setcap) in a temporary folder";
    }
    QProcess start;
    start.start("setpriv", member);
    ASSERT_TRUE(start.waitForFinished(30000));
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    EXPECT_EQ(start.readAllStandardOutput(), setGroupId ? "dumpable 0, own group no\n" : "dumpable 1, own group yes\n")
        << setGroupId;
  }
}

// The window on the real ports, its grant pretended by the preloaded
// stand-in for ioperm, cannot be traced by the operator who started it and
// its /proc entries are root's, as the kernel has them for a process that
// is not dumpable; on the simulated card it stays the operator's.
TEST_F(OperatorRun, AWindowOnTheRealPortsCannotBeTracedByItsOwnUser) {
  if (const std::string why = WhyNoOtherUserReaches(SORVENNA_PORT_CALL_SHIM); !why.empty()) GTEST_SKIP() << why;
  const QStringList grant{"LD_PRELOAD=" SORVENNA_PORT_CALL_SHIM, "SORVENNA_PORT_LOG=" + root_.filePath("ports.log")};
  ASSERT_EQ(chmod(QFile::encodeName(root_.path()).constData(), 0777), 0);  // for the log
  for (const bool ports : {true, false}) {
    StartWindow("setpriv",
                OperatorStart(Handover::Nothing) << program_ << (ports ? "--card=ports" : "--card=simulated"), grant);
    const qint64 pid = window_.processId();
    EXPECT_EQ(ProcOwner(pid), ports ? 0u : kOperatorId) << ports;
    EXPECT_EQ(OperatorMayTrace(pid), !ports);
    EndWindow();
  }
  QFile log(root_.filePath("ports.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll().count("ioperm"), 8) << "the grant was not pretended";
}

struct UntrustedCase {
  const char* name;
  std::function<void(const QString& program)> change;
  int status;
  const char* said;
};

class UntrustedWindow : public OperatorRun, public testing::WithParamInterface<UntrustedCase> {};

// Beside a launcher that may carry the capability, only a sorvenna that
// root alone can have put there is started; nothing else runs.
TEST_P(UntrustedWindow, IsNotStartedByTheCardLauncher) {
  const QString launcher = root_.filePath("sorvenna-card");
  ASSERT_TRUE(QFile::copy(QStringLiteral(SORVENNA_CARD_BINARY), launcher));
  GetParam().change(program_);
  QProcess start;
  start.start("setpriv", OperatorStart(Handover::Nothing) << launcher);
  ASSERT_TRUE(start.waitForFinished(30000));
  EXPECT_EQ(start.exitCode(), GetParam().status);
  const QString said = QString::fromLocal8Bit(start.readAllStandardError());
  EXPECT_TRUE(said.startsWith("sorvenna-card: ") && said.contains(program_) && said.contains(GetParam().said))
      << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UntrustedWindow,
    testing::Values(
        UntrustedCase{"TheOperatorsOwn",
                      [](const QString& p) { ASSERT_EQ(chown(QFile::encodeName(p).constData(), kOperatorId, 0), 0); },
                      126, "is not owned by root"},
        UntrustedCase{"WritableByAll",
                      [](const QString& p) { ASSERT_EQ(chmod(QFile::encodeName(p).constData(), 0777), 0); }, 126,
                      "may be written by others than root"},
        UntrustedCase{"ALinkToTheBuiltOne",
                      [](const QString& p) {
                        QFile::remove(p);
                        QFile::link(QStringLiteral(SORVENNA_BINARY), p);
                      },
                      126, "is a symbolic link"},
        UntrustedCase{"Missing", [](const QString& p) { QFile::remove(p); }, 127, "No such file or directory"}),
    CaseName{});

// Root who starts the program keeps what makes root's file access root's,
// so that a save into a user's folder still works, and nothing else.
class StartedByRoot : public OperatorRun, public testing::WithParamInterface<QStringList> {};

TEST_P(StartedByRoot, KeepsRootsFileRightsOnlyAndSavesInAUsersPrivateFolder) {
  ASSERT_EQ(chmod(QFile::encodeName(workDir_).constData(), 0700), 0);  // only DAC_OVERRIDE lets root in
  const std::uint64_t rootHeld = ProcStatusField(getpid(), "CapPrm").value_or(0);
  StartWindow(program_, GetParam());

  const HeldSets held = ReadHeldSets(window_.processId());
  EXPECT_EQ(held.permitted, rootHeld & kRootFileRights);
  EXPECT_EQ(held.effective, rootHeld & kRootFileRights);
  EXPECT_EQ(held.inheritable, 0u);
  EXPECT_EQ(held.ambient, 0u);
  EXPECT_EQ(held.bounding & ~kRootFileRights, 0u);
  EXPECT_EQ(held.noNewPrivs, 1u);
  EndWindow();
  EXPECT_EQ(QFileInfo(QDir(workDir_).filePath("sorvenna.ini")).size(), 9575);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, StartedByRoot, testing::Values(QStringList{}, QStringList{"--card=ports"}),
                         [](const testing::TestParamInfo<QStringList>& mode) {
                           return std::string(mode.param.isEmpty() ? "SimulatedCard" : "Ports");
                         });

}  // namespace
}  // namespace sorvenna
