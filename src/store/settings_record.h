#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/float48.h"

namespace sorvenna {

// A little-endian integer kept as its stored bytes, so that the record's
// memory image is the file's image on any host.
template <typename T>
struct LittleEndian {
  static_assert(sizeof(T) == 2);
  std::array<std::uint8_t, 2> bytes{};

  T Get() const { return static_cast<T>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8))); }
  void Set(T value) {
    const auto raw = static_cast<std::uint16_t>(value);
    bytes[0] = static_cast<std::uint8_t>(raw & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(raw >> 8);
  }
};

// NUL-terminated 8-bit text in a fixed field. The bytes after the NUL carry no
// meaning but are kept as they are: the file holds them too.
template <std::size_t N>
struct TextField {
  std::array<char, N> bytes{};

  static constexpr std::size_t kCapacity = N;

  // The text up to the first NUL, or the whole field when a foreign file
  // left no NUL in it: never a read past the field.
  std::string_view View() const {
    std::size_t length = 0;
    while (length < N && bytes[length] != '\0') ++length;
    return {bytes.data(), length};
  }
  bool HasTerminator() const { return View().size() < N; }

  // Stores at most maxChars characters (and never more than the field holds
  // with its NUL); the bytes after the new NUL stay as they were.
  void Assign(std::string_view text, std::size_t maxChars = N - 1) {
    std::size_t length = text.size();
    if (length > maxChars) length = maxChars;
    if (length > N - 1) length = N - 1;
    for (std::size_t i = 0; i < length; ++i) bytes[i] = text[i];
    bytes[length] = '\0';
  }
};

// One method, 957 bytes, as it stands in its slot of the settings file.
struct TMethod {
  TextField<41> Name;
  TextField<501> Description;
  std::array<TextField<101>, 4> ValveTimes;
  std::uint8_t StopValves = 0;
  std::uint8_t PauseValves = 0;
  std::uint8_t CleanValves = 0;
  Float48 CycleTime;
  LittleEndian<std::int16_t> CycleCount;
};

inline constexpr std::size_t kMethodSlots = 10;

// The one persisted record, 9575 bytes: the whole settings file.
struct TSettings {
  std::array<TMethod, kMethodSlots> Methods;
  std::uint8_t LastMethod = 0;
  std::uint8_t CurrentMethod = 0;
  std::uint8_t PrecisionWork = 0;
  LittleEndian<std::uint16_t> InterfaceAddress;

  TMethod& CurrentMethodRecord() { return Methods[CurrentMethod]; }
  const TMethod& CurrentMethodRecord() const { return Methods[CurrentMethod]; }
};

static_assert(sizeof(TMethod) == 957 && alignof(TMethod) == 1);
static_assert(sizeof(TSettings) == 9575 && alignof(TSettings) == 1);
static_assert(offsetof(TMethod, ValveTimes) == 542 && offsetof(TMethod, CycleTime) == 949);
static_assert(offsetof(TSettings, LastMethod) == 9570 && offsetof(TSettings, InterfaceAddress) == 9573);

inline constexpr std::size_t kSettingsRecordSize = sizeof(TSettings);

// The record made when there is no settings file: one method "Standard".
TSettings DefaultSettings();

}  // namespace sorvenna
