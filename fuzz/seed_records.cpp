/*
 * Builds the list of seed records once and hands out the same list on each call. A table pairs a
 * name with a function that edits a settings record and with a file length. For each row
 * SeedRecords takes a fresh default record, applies the edit and stores the result, so no edit
 * sees the traces of another.
 */
#include "seed_records.h"

#include <functional>

namespace sorvenna::fuzz {

namespace {

using sorvenna::DefaultSettings;
using sorvenna::Float48;
using sorvenna::TMethod;
using sorvenna::TSettings;

struct SeedEdit {
  const char* name;
  std::function<void(TSettings&)> edit;
  std::size_t length = sizeof(TSettings);
};

// The result of TryEncode is used without a test, so the value passed must be one that Float48 can
// encode.
Float48 F(long double value) { return *Float48::TryEncode(value); }

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

void TenMethods(TSettings& s) {
  s.LastMethod = 9;
  for (std::size_t k = 1; k < s.Methods.size(); ++k) {
    s.Methods[k] = s.Methods[0];
    s.Methods[k].Name.Assign("Method " + std::to_string(k));
    // For k = 6 this puts 6,0.5,6 at valve index 2, so the edited valve moves on from method to
    // method.
    s.Methods[k].ValveTimes[k % 4].Assign(std::to_string(k) + ",0.5," + std::to_string(k));
    s.Methods[k].CycleCount.Set(static_cast<std::int16_t>(k));
    s.Methods[k].StopValves = static_cast<std::uint8_t>(k & 0x0F);
  }
  s.CurrentMethod = 4;
  s.PrecisionWork = 1;
}

void FourValves(TSettings& s) {
  TMethod& m = s.Methods[0];
  m.Description.Assign("all four valves in turn");
  m.ValveTimes[0].Assign("0,2,3,1");
  m.ValveTimes[1].Assign("2,2,2,2");
  m.ValveTimes[2].Assign(" 1.5 , .5 ,, 3e0");
  m.ValveTimes[3].Assign("6,0.25");
  m.CycleTime = F(8.0L);
  m.CycleCount.Set(250);
  m.StopValves = 0x0F;
  m.PauseValves = 0x05;
  m.CleanValves = 0x0A;
}

void FullTable(TSettings& s) {
  TMethod& m = s.Methods[0];
  // 49 pieces and a closing 1 make 50 entries; the other three lists have their fraction, 47
  // pieces and a closing 1, which is 49.
  m.ValveTimes[0].Assign(Repeated("1,", 49) + "1");
  m.ValveTimes[1].Assign(".3," + Repeated("1,", 47) + "1");
  m.ValveTimes[2].Assign(".5," + Repeated("1,", 47) + "1");
  m.ValveTimes[3].Assign(".7," + Repeated("1,", 47) + "1");
  m.CycleTime = F(60.0L);
}

void ForeignValues(TSettings& s) {
  s.LastMethod = 3;
  s.CurrentMethod = 12;
  s.Methods[1] = s.Methods[0];
  s.Methods[1].CycleTime = Float48::FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  s.Methods[1].CycleCount.Set(-7);
  s.Methods[2] = s.Methods[0];
  // Fills the name's bytes directly, bypassing Assign.
  for (char& c : s.Methods[2].Name.bytes) c = 'N';
  s.Methods[2].ValveTimes[0].Assign("5,-3,2,1e39,-0");
  s.Methods[2].StopValves = 0xF3;
  s.PrecisionWork = 0x80;
  s.InterfaceAddress.Set(0x0300);
}

void TinyCycle(TSettings& s) {
  s.Methods[0].CycleTime = F(1e-30L);
  s.Methods[0].CycleCount.Set(32767);
}

const std::vector<SeedEdit> kSeeds = {
    {"default_record", [](TSettings&) {}},
    {"ten_methods", TenMethods},
    {"four_valves", FourValves},
    {"full_table", FullTable},
    {"foreign_values", ForeignValues},
    {"tiny_cycle", TinyCycle},
    {"short_file", [](TSettings&) {}, 4000},
};

}  // namespace

const std::vector<SeedRecord>& SeedRecords() {
  static const std::vector<SeedRecord> records = [] {
    std::vector<SeedRecord> made;
    for (const SeedEdit& seed : kSeeds) {
      TSettings settings = DefaultSettings();
      seed.edit(settings);
      // The length travels beside the record, which stays whole: short_file holds full default
      // settings and a length of 4000.
      made.push_back({seed.name, settings, seed.length});
    }
    return made;
  }();
  return records;
}

}  // namespace sorvenna::fuzz
