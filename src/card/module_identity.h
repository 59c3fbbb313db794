#pragma once

#include <optional>
#include <string>

namespace sorvenna {

// What a module is to the computer, whatever the user called it: the lock
// of a module is keyed by these, so that two spellings of one module (a link
// to its serial line, a second name of its host) meet at one lock.

// The serial line `device` names: "dev<major>.<minor>" of the character
// device it is, links followed; none when it cannot be looked at or is not
// a character device.
std::optional<std::string> SerialLineIdentity(const std::string& device);

// The address a connect to `host`:`port` tries first, written as numbers,
// an IPv4 address that IPv6 carries mapped in its IPv4 form; none when the
// host does not resolve. Resolves as libmodbus's connect does, and so may
// wait as long as it.
std::optional<std::string> FirstConnectAddress(const std::string& host, int port);

}  // namespace sorvenna
