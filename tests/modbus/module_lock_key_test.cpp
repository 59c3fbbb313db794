// A module's lock key names the module, not how it is written: a serial
// line by its device, whatever link leads there and whichever unit is
// driven; a TCP module by the address libmodbus's connect reaches, its port
// and its unit. What cannot be looked up is keyed as written.
#include <arpa/inet.h>
#include <modbus/modbus.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "card/card_selection.h"
#include "module_servers.h"

namespace sorvenna {
namespace {

std::string KeyOf(const std::string& card) {
  const CardSelectionResult parsed = ParseCardSelection(card, std::nullopt);
  EXPECT_TRUE(parsed.selection.has_value()) << card << ": " << parsed.problem;
  return parsed.selection ? CardLockNameOf(*parsed.selection, kDefaultInterfaceAddress).key : std::string();
}

std::string RtuKeyOf(const std::filesystem::path& device, int unit = 1) {
  return KeyOf("modbus-rtu:" + device.string() + ",unit=" + std::to_string(unit));
}

// A path as a key writes it when it cannot look the device up.
std::string AsWritten(const std::filesystem::path& device) {
  std::string text = device.string();
  std::replace(text.begin(), text.end(), '/', '_');
  return "modbus-rtu-" + text;
}

class SerialLineKeyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(pair_.Linked());
    std::filesystem::create_symlink(End("one"), End("link"));
    std::filesystem::create_symlink(End("link"), End("link-to-link"));
  }

  std::filesystem::path End(const char* name) const { return dir_.filePath(QString::fromLatin1(name)).toStdString(); }

  QTemporaryDir dir_;
  PtyPair pair_{dir_.filePath("one"), dir_.filePath("other")};
};

TEST_F(SerialLineKeyTest, EveryNameOfTheLineAndEveryUnitOnItShareTheLinesDevice) {
  const std::filesystem::path pty = std::filesystem::read_symlink(End("one"));
  struct stat status = {};
  ASSERT_EQ(stat(pty.c_str(), &status), 0);
  const std::string device =
      "modbus-rtu-dev" + std::to_string(major(status.st_rdev)) + "." + std::to_string(minor(status.st_rdev));
  const struct {
    std::filesystem::path written;
    int unit;
  } names[] = {{End("one"), 1}, {pty, 1}, {End("link"), 1}, {End("link-to-link"), 1}, {End("one"), 2}, {pty, 247}};
  for (const auto& name : names) EXPECT_EQ(RtuKeyOf(name.written, name.unit), device) << name.written;
  EXPECT_NE(RtuKeyOf(End("other")), device);
}

TEST_F(SerialLineKeyTest, ALineThatCannotBeLookedUpIsKeyedAsWritten) {
  std::filesystem::create_symlink(End("missing"), End("dangling"));
  ASSERT_TRUE(QFile(dir_.filePath("plain")).open(QIODevice::WriteOnly));
  for (const std::filesystem::path& written :
       {std::filesystem::path("/nonexistent-sorvenna/ttyUSB9"), End("dangling"), End("plain")}) {
    EXPECT_EQ(RtuKeyOf(written), AsWritten(written));
  }
}

// Numbers for the one host, a name in any case, a host that does not
// resolve.
TEST(TcpModuleKey, SpellingsOfOneAddressGiveOneKey) {
  const struct {
    const char* place;
    const char* key;
  } cases[] = {
      {"127.0.0.1", "modbus-tcp-127.0.0.1-502-unit1"},
      {"127.1", "modbus-tcp-127.0.0.1-502-unit1"},
      {"[::ffff:127.0.0.1]", "modbus-tcp-127.0.0.1-502-unit1"},
      {"module.invalid", "modbus-tcp-module.invalid-502-unit1"},
      {"Module.INVALID", "modbus-tcp-module.invalid-502-unit1"},
  };
  for (const auto& each : cases) EXPECT_EQ(KeyOf(std::string("modbus-tcp:") + each.place), each.key) << each.place;
}

TEST(TcpModuleKey, AnotherPortUnitOrAddressIsAnotherModule) {
  const std::vector<std::string> modules = {"127.0.0.1:502,unit=1", "127.0.0.1:503,unit=1", "127.0.0.1:502,unit=2",
                                            "127.0.0.2:502,unit=1"};
  std::set<std::string> keys;
  for (const std::string& module : modules) keys.insert(KeyOf("modbus-tcp:" + module));
  EXPECT_EQ(keys.size(), modules.size());
}

int ListenAt(const sockaddr* address, socklen_t length) {
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && bind(fd, address, length) == 0 && listen(fd, 4) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Listening on both loopback addresses at one port, so that a connect
// reaches the first address the resolver gives, whichever family it is.
class LoopbackListener {
 public:
  LoopbackListener() {
    sockaddr_in four = {};
    four.sin_family = AF_INET;
    four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof four;
    ipv4_ = ListenAt(reinterpret_cast<const sockaddr*>(&four), sizeof four);
    if (ipv4_ < 0 || getsockname(ipv4_, reinterpret_cast<sockaddr*>(&four), &length) != 0) return;
    port_ = ntohs(four.sin_port);
    sockaddr_in6 six = {};
    six.sin6_family = AF_INET6;
    six.sin6_addr = in6addr_loopback;
    six.sin6_port = four.sin_port;
    // Without IPv6 the resolver gives no ::1 either.
    ipv6_ = ListenAt(reinterpret_cast<const sockaddr*>(&six), sizeof six);
  }
  ~LoopbackListener() {
    if (ipv4_ >= 0) close(ipv4_);
    if (ipv6_ >= 0) close(ipv6_);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int Port() const { return port_; }

 private:
  int ipv4_ = -1;
  int ipv6_ = -1;
  int port_ = 0;
};

// The numeric address libmodbus's own connect to host:port reaches, as a
// --card place ([::1] in brackets).
std::string PlaceReached(const char* host, int port) {
  modbus_t* context = modbus_new_tcp_pi(host, std::to_string(port).c_str());
  if (context == nullptr) return {};
  std::string place;
  sockaddr_storage peer = {};
  socklen_t length = sizeof peer;
  char text[NI_MAXHOST] = {};
  if (modbus_connect(context) == 0 &&
      getpeername(modbus_get_socket(context), reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
      getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0) {
    place = peer.ss_family == AF_INET6 ? "[" + std::string(text) + "]" : text;
  }
  modbus_close(context);
  modbus_free(context);
  return place;
}

// localhost may come first as ::1 or as 127.0.0.1, as the computer's hosts
// file has it: the key is that of the address the connect reaches.
TEST(TcpModuleKey, LocalhostInAnyCaseIsTheAddressTheConnectReaches) {
  const LoopbackListener listener;
  ASSERT_NE(listener.Port(), 0);
  const std::string port = ":" + std::to_string(listener.Port());
  const std::string reached = PlaceReached("localhost", listener.Port());
  ASSERT_FALSE(reached.empty());
  const std::string key = KeyOf("modbus-tcp:" + reached + port);
  for (const char* name : {"localhost", "LOCALHOST", "LocalHost"}) {
    EXPECT_EQ(KeyOf(std::string("modbus-tcp:") + name + port), key) << name << " reaches " << reached;
  }
}

}  // namespace
}  // namespace sorvenna
