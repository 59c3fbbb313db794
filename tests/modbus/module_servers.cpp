/*
 * Runs the Modbus modules as child processes and reads back what they were told. Each module keeps
 * its log, port file or line ends in its own temporary directory; Writes parses the log afresh on
 * each call, and Masks and WaitForWrites build on it. Settings turns a module's CardText into
 * client settings, so for TCP the port must be known first, which Start learns from the file the
 * server writes.
 */
#include "module_servers.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <variant>

namespace sorvenna {

namespace {

constexpr int kStartMs = 20000;
constexpr int kWaitMs = 10000;

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

ModuleServer::ModuleServer() { server_.setProcessChannelMode(QProcess::ForwardedErrorChannel); }

// The server is reaped while dir_ still exists. For an RtuModule the pseudo-terminal pair is
// already gone by then, since derived members are destroyed before this runs.
ModuleServer::~ModuleServer() {
  Thaw();
  server_.kill();
  server_.waitForFinished();
}

bool ModuleServer::StartLogged(const QString& program, const QStringList& arguments) {
  server_.start(program, arguments);
  return server_.waitForStarted(kStartMs);
}

// A line "5000 4 0 1 0 1 1" gives count 4, first coil 0 and mask 1 + 4 + 8 = 13. Lines under three
// fields are skipped, such as the empty piece after the last newline, and a log not yet there
// gives no writes.
std::vector<ModuleWrite> ModuleServer::Writes() const {
  std::vector<ModuleWrite> writes;
  for (const QByteArray& line : ReadFile(Path("log")).split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() < 3) continue;
    ModuleWrite write{fields[0].toLongLong(), fields[1].toInt(), fields[2].toInt(), 0};
    for (qsizetype bit = 3; bit < fields.size(); ++bit) {
      if (fields[bit] == "1") write.mask = static_cast<std::uint8_t>(write.mask | (1 << (bit - 3)));
    }
    writes.push_back(write);
  }
  return writes;
}

std::vector<std::uint8_t> ModuleServer::Masks() const {
  std::vector<std::uint8_t> masks;
  for (const ModuleWrite& write : Writes()) masks.push_back(write.mask);
  return masks;
}

bool ModuleServer::WaitForWrites(std::size_t count) const {
  return QTest::qWaitFor([&] { return Writes().size() >= count; }, kWaitMs);
}

// A process that is not running has id 0, and kill with 0 would signal the test's own process
// group. A stopped process still counts as Running, so Thaw finds it.
void ModuleServer::Freeze() {
  if (server_.state() == QProcess::Running) ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP);
}

void ModuleServer::Thaw() {
  if (server_.state() == QProcess::Running) ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
}

ModbusSettings ModuleServer::Settings(int responseTimeoutMs) const {
  ModbusSettings settings = std::get<ModbusSettings>(ParseModbusCard(CardText()));
  settings.responseTimeoutMs = responseTimeoutMs;
  return settings;
}

TcpModule::TcpModule(Setup setup) : setup_(setup) { Start(); }

// The first start passes setup_.port, later ones the port learned before, so a restart keeps the
// address in CardText.
bool TcpModule::Start() {
  // A port file left by an earlier run would end the wait below before the new server is up.
  QFile::remove(Path("port"));
  const QStringList arguments{QStringLiteral(SORVENNA_COIL_SERVER),
                              Path("port"),
                              Path("log"),
                              "--coils",
                              QString::number(setup_.coils),
                              "--unit",
                              QString::number(setup_.unit),
                              "--port",
                              QString::number(port_ != 0 ? port_ : setup_.port)};
  if (!StartLogged(QStringLiteral("/usr/bin/python3"), arguments)) return false;
  if (!QTest::qWaitFor([&] { return QFileInfo::exists(Path("port")); }, kStartMs)) return false;
  port_ = ReadFile(Path("port")).trimmed().toInt();
  return port_ != 0;
}

void TcpModule::Kill() {
  Thaw();
  server_.kill();
  // QProcess starts again only once the old process has ended.
  server_.waitForFinished();
}

bool TcpModule::Restart() { return Start(); }

std::string TcpModule::CardText() const { return "modbus-tcp:127.0.0.1:" + std::to_string(port_); }

PtyPair::PtyPair(const QString& one, const QString& other) {
  socat_.setProcessChannelMode(QProcess::MergedChannels);
  socat_.start(QStringLiteral("socat"), {"-d", "-d", "pty,raw,echo=0,link=" + one, "pty,raw,echo=0,link=" + other});
  if (!socat_.waitForStarted(kStartMs)) return;
  linked_ = QTest::qWaitFor([&] { return QFileInfo::exists(one) && QFileInfo::exists(other); }, kStartMs);
}

PtyPair::~PtyPair() {
  socat_.kill();
  socat_.waitForFinished();
}

RtuModule::RtuModule(Setup setup) : setup_(setup), line_(Path("module"), Path("program")) {
  if (!line_.Linked()) return;
  QStringList arguments{Path("module"), Path("log"), "--baud", QString::number(setup_.baud)};
  if (setup_.garble) arguments << "--garble";
  if (setup_.pace) arguments << "--pace";
  // True once the process runs, which may be before it has opened the line.
  started_ = StartLogged(QStringLiteral(SORVENNA_RTU_SERVER), arguments);
}

std::string RtuModule::CardText() const {
  return "modbus-rtu:" + Path("program").toStdString() + ",baud=" + std::to_string(setup_.baud);
}

int UnusedPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(socket);
  return port;
}

}  // namespace sorvenna
