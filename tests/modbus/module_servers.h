#pragma once

// The Modbus modules the tests drive: pymodbus over TCP on 127.0.0.1, and
// libmodbus's own RTU server on one end of a socat pseudo-terminal pair.
// Both stamp every coil write on the monotonic clock into a log that the
// test reads back.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "card/modbus_settings.h"

namespace sorvenna {

// One coil write as the module saw it.
struct ModuleWrite {
  std::int64_t nanoseconds = 0;  // steady clock
  int count = 0;                 // coils set by the one request
  int firstCoil = 0;
  std::uint8_t mask = 0;  // the coils set, first coil in bit 0
};

class ModuleServer {
 public:
  virtual ~ModuleServer();
  std::vector<ModuleWrite> Writes() const;
  std::vector<std::uint8_t> Masks() const;
  // Waits (up to 10 s) until the log holds at least `count` writes.
  bool WaitForWrites(std::size_t count) const;
  // The module stops answering (SIGSTOP) and answers again (SIGCONT).
  void Freeze();
  void Thaw();
  // What the program is told with --card=.
  virtual std::string CardText() const = 0;
  ModbusSettings Settings(int responseTimeoutMs = kDefaultResponseTimeoutMs) const;

 protected:
  ModuleServer();
  bool StartLogged(const QString& program, const QStringList& arguments);
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir_;
  QProcess server_;
};

class TcpModule final : public ModuleServer {
 public:
  struct Setup {
    int coils = 4;
    int unit = 1;
    int port = 0;  // 0: one the system picks
  };
  explicit TcpModule(Setup setup);
  TcpModule() : TcpModule(Setup{}) {}
  bool Started() const { return port_ != 0; }
  int Port() const { return port_; }
  // Killed and started again on the same port, with the same log.
  void Kill();
  bool Restart();
  std::string CardText() const override;

 private:
  bool Start();
  Setup setup_;
  int port_ = 0;
};

// A socat pseudo-terminal pair, as a null-modem cable: what one end writes
// the other reads. `one` and `other` become links to the two ends.
class PtyPair {
 public:
  PtyPair(const QString& one, const QString& other);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  bool Linked() const { return linked_; }

 private:
  QProcess socat_;
  bool linked_ = false;
};

class RtuModule final : public ModuleServer {
 public:
  struct Setup {
    int baud = 9600;
    bool garble = false;
    bool pace = false;
  };
  explicit RtuModule(Setup setup);
  RtuModule() : RtuModule(Setup{}) {}
  bool Started() const { return started_; }
  std::string CardText() const override;

 private:
  Setup setup_;
  PtyPair line_;
  bool started_ = false;
};

// A TCP port on 127.0.0.1 where nothing listens (bound and let go).
int UnusedPort();

}  // namespace sorvenna
