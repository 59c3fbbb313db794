// A Modbus RTU module of four coils for the tests: libmodbus's own server
// on one end of a pseudo-terminal pair, the program's libmodbus client on
// the other.
//
//   rtu_server DEVICE LOG_FILE [--unit N] [--baud B] [--garble] [--pace]
//
// It appends one line to LOG_FILE for each Write Multiple Coils request,
// stamped on the monotonic clock when the coils are set, as coil_server.py
// does:
//
//   NANOSECONDS COUNT FIRST_COIL VALUE...
//
// --garble answers every request with a frame whose CRC is wrong and sets
// nothing. --pace takes the time a real line at the baud rate (10 bits a
// byte) would, which a pseudo-terminal does not: the request's bytes before
// the coils are set, the reply's before the reply arrives.
#include <fcntl.h>
#include <modbus/modbus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr int kCoils = 4;
constexpr int kBitsPerByte = 10;
// Address, function, first coil, count and CRC: the reply to a coil write.
constexpr int kWriteReplyBytes = 8;

struct Options {
  const char* device = nullptr;
  const char* log = nullptr;
  int unit = 1;
  int baud = 9600;
  bool garble = false;
  bool pace = false;
};

bool Read(int argc, char** argv, Options& options) {
  if (argc < 3) return false;
  options.device = argv[1];
  options.log = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--garble") {
      options.garble = true;
    } else if (option == "--pace") {
      options.pace = true;
    } else if ((option == "--unit" || option == "--baud") && i + 1 < argc) {
      (option == "--unit" ? options.unit : options.baud) = std::atoi(argv[++i]);
    } else {
      return false;
    }
  }
  return true;
}

std::int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The values of a Write Multiple Coils request: after the first coil and
// the count comes a byte count, then the bits, first coil in bit 0.
void LogWrite(int log, const std::uint8_t* request, int offset) {
  const int first = (request[offset + 1] << 8) | request[offset + 2];
  const int count = (request[offset + 3] << 8) | request[offset + 4];
  const std::uint8_t* bits = request + offset + 6;
  std::string line = std::to_string(MonotonicNs()) + " " + std::to_string(count) + " " + std::to_string(first);
  for (int coil = 0; coil < count && coil < kCoils; ++coil) line += (bits[coil / 8] >> (coil % 8)) & 1 ? " 1" : " 0";
  line += "\n";
  if (write(log, line.data(), line.size()) < 0) std::perror("log");
}

// A frame that looks like a reply but whose CRC is wrong.
void SendGarbled(int fd, const std::uint8_t* request) {
  const std::uint8_t frame[kWriteReplyBytes] = {request[0], request[1], request[2], request[3],
                                                request[4], request[5], 0x00,       0x00};
  if (write(fd, frame, sizeof frame) < 0) std::perror("garble");
}

void Pace(const Options& options, int bytes) {
  if (!options.pace) return;
  const long long bits = static_cast<long long>(bytes) * kBitsPerByte;
  std::this_thread::sleep_for(std::chrono::microseconds(bits * 1'000'000 / options.baud));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Read(argc, argv, options)) {
    std::fputs("usage: rtu_server DEVICE LOG_FILE [--unit N] [--baud B] [--garble] [--pace]\n", stderr);
    return 2;
  }
  const int log = open(options.log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  modbus_t* context = modbus_new_rtu(options.device, options.baud, 'N', 8, 1);
  modbus_mapping_t* coils = modbus_mapping_new(kCoils, 0, 0, 0);
  if (log < 0 || context == nullptr || coils == nullptr || modbus_set_slave(context, options.unit) != 0 ||
      modbus_connect(context) != 0) {
    std::fprintf(stderr, "rtu_server: %s\n", modbus_strerror(errno));
    return 1;
  }
  const int offset = modbus_get_header_length(context);
  std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
  for (;;) {
    const int length = modbus_receive(context, request);
    if (length == 0) continue;  // for another unit: a module keeps quiet
    if (length < 0) {
      modbus_flush(context);
      continue;
    }
    Pace(options, length);
    if (options.garble) {
      SendGarbled(modbus_get_socket(context), request);
      continue;
    }
    if (request[offset] == MODBUS_FC_WRITE_MULTIPLE_COILS) LogWrite(log, request, offset);
    Pace(options, kWriteReplyBytes);
    modbus_reply(context, request, length, coils);
  }
}
