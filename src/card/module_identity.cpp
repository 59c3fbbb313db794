#include "card/module_identity.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>

namespace sorvenna {

namespace {

// ::ffff:127.0.0.1 is 127.0.0.1 reached over an IPv6 socket: the same host.
std::optional<std::string> MappedIpv4(const addrinfo& found) {
  if (found.ai_family != AF_INET6) return std::nullopt;
  sockaddr_in6 six = {};
  std::memcpy(&six, found.ai_addr, sizeof six);
  if (!IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &six.sin6_addr.s6_addr[12], text, sizeof text) == nullptr) return std::nullopt;
  return text;
}

std::optional<std::string> NumericHost(const addrinfo& found) {
  if (std::optional<std::string> four = MappedIpv4(found)) return four;
  char text[NI_MAXHOST] = {};
  if (getnameinfo(found.ai_addr, found.ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<std::string> SerialLineIdentity(const std::string& device) {
  struct stat status = {};
  if (stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) return std::nullopt;
  return "dev" + std::to_string(major(status.st_rdev)) + "." + std::to_string(minor(status.st_rdev));
}

std::optional<std::string> FirstConnectAddress(const std::string& host, int port) {
  // The hints of libmodbus's TCP connect: any family the computer has an
  // address of, a stream socket; it tries the answers in this order.
  addrinfo hints = {};
  hints.ai_flags = AI_ADDRCONFIG;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return std::nullopt;
  std::optional<std::string> first = NumericHost(*found);
  freeaddrinfo(found);
  return first;
}

}  // namespace sorvenna
