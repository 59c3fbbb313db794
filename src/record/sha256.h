#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace sorvenna {

// SHA-256 (FIPS 180-4) of a few kilobytes, enough to name the settings a
// run was made with; nothing here is meant for secrets.
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);
// The same as 64 lower-case hex digits, as sha256sum prints it.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace sorvenna
