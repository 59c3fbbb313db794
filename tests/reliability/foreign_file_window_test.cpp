// Foreign settings files in the real window, on the offscreen platform: it
// starts on each, shows every method in use exactly as stored, runs and
// stops each one, and saves at exit what it loaded (with the corrections of
// the indices and the work mode written as 0 or 1).

#include <QApplication>

#include <cstring>
#include <functional>
#include <string>

#include "app/window_fixture.h"
#include "editor/method_editor.h"
#include "reliability/sample_records.h"
#include "support/case_name.h"
#include "support/scratch_dir.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

template <std::size_t N>
void FillWithoutNul(TextField<N>& field, char c) {
  field.bytes.fill(c);
}

struct WindowFile {
  const char* name;
  std::function<Bytes()> make;
};

void PrintTo(const WindowFile& row, std::ostream* out) { *out << row.name; }

Bytes Edited(const std::function<void(TSettings&)>& edit) {
  TSettings settings = reliability::RecordOnDisk();
  edit(settings);
  return ImageOf(settings);
}

const WindowFile kWindowFiles[] = {
    {"EveryByte0xFF", [] { return Bytes(sizeof(TSettings), 0xFF); }},
    {"TextsWithoutANul",
     [] {
       return Edited([](TSettings& s) {
         FillWithoutNul(s.Methods[0].Name, 'N');
         FillWithoutNul(s.Methods[0].Description, 'd');
         FillWithoutNul(s.Methods[0].ValveTimes[2], '1');
       });
     }},
    {"ValveTextOf100Characters",
     [] {
       return Edited([](TSettings& s) {
         s.Methods[0].ValveTimes[0].Assign(std::string(49, '1') + "," + std::string(50, '2'), 100);
       });
     }},
    {"CycleTimeWithExponent255",
     [] {
       return Edited([](TSettings& s) {
         s.Methods[1].CycleTime = Float48::FromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
       });
     }},
    {"IndicesAbove9AndAForeignWorkMode",
     [] {
       return Edited([](TSettings& s) {
         s.LastMethod = 77;
         s.CurrentMethod = 99;
         s.PrecisionWork = 0x80;
       });
     }},
    {"OneMegabyte",
     [] {
       Bytes bytes = ImageOf(reliability::RecordOnDisk());
       bytes.resize(1 << 20, 0x5A);
       return bytes;
     }},
};

class ForeignFileWindow : public WindowTest, public testing::WithParamInterface<WindowFile> {
 protected:
  TSequencerWindow& StartOnTheFile() {
    const Bytes file = GetParam().make();
    WriteBytes(reinterpret_cast<const char*>(file.data()), file.size());
    TSequencerWindow& window = Start();
    card_.PlaceCardAt(window.View().CardAddress());
    return window;
  }

  // A hundred timer messages, 1.1 s of card time apart; within each the
  // counter reads the same twice and then a period later, so that a
  // polling spell ends after one pass, as in common work.
  void RunAndStop(TSequencerWindow& window) {
    card_.SetCount(0);
    window.Command(kRunCommand);
    for (std::int64_t tick = 1; tick <= 100 && window.View().RunState() == kRunState; ++tick) {
      const std::int64_t count = tick * 110'000;
      card_.QueueCounts({count, count});
      card_.SetCount(count + 5'500);
      window.TimerTick();
      ASSERT_LT(window.View().Run().NextEvent(), kEventEntries);
    }
    window.Command(kStopCommand);
    EXPECT_EQ(window.View().RunState(), kStopState);
    EXPECT_EQ(card_.ValveWrites().back(), window.View().Settings().CurrentMethodRecord().StopValves);
  }

  // Exit after the selection and the work mode were put back as loaded: the
  // file holds the loaded record, the work mode as 0 or 1.
  void ExitAndExpectSavedAsLoaded(TSequencerWindow& window, TSettings loaded) {
    window.Command(MethodCommand(loaded.CurrentMethod));
    window.Command(loaded.PrecisionWork != 0 ? kPrecisionWorkCommand : kCommonWorkCommand);
    window.Command(kExitCommand);
    loaded.PrecisionWork = loaded.PrecisionWork != 0 ? 1 : 0;
    const std::string saved = ReadFile();
    ASSERT_EQ(saved.size(), sizeof loaded);
    for (std::size_t slot = 0; slot < kMethodSlots; ++slot) {
      EXPECT_EQ(std::memcmp(saved.data() + slot * sizeof(TMethod), &loaded.Methods[slot], sizeof(TMethod)), 0)
          << "slot " << slot << " was changed";
    }
    EXPECT_EQ(std::memcmp(saved.data(), &loaded, sizeof loaded), 0);
  }

  // The panel's edits and name show the current method byte for byte.
  static void ExpectPanelShowsMethod(TSequencerWindow& window) {
    const TMethod& method = window.View().Settings().CurrentMethodRecord();
    WindowControls& controls = window.Controls();
    EXPECT_EQ(controls.GetText(kMethodNameText), method.Name.View());
    EXPECT_EQ(controls.GetText(kDescriptionEdit), method.Description.View());
    for (int valve = 0; valve < kValves; ++valve) {
      EXPECT_EQ(controls.GetText(TimeEditId(valve)), method.ValveTimes[static_cast<std::size_t>(valve)].View())
          << "valve " << valve + 1;
    }
    EXPECT_EQ(controls.GetText(kCycleTimeEdit), CycleTimeText(method.CycleTime));
    EXPECT_EQ(controls.GetText(kCycleCountEdit), std::to_string(method.CycleCount.Get()));
  }
};

TEST_P(ForeignFileWindow, RunsAndSavesEveryMethodAsLoaded) {
  TSequencerWindow& window = StartOnTheFile();
  const TSettings loaded = window.View().Settings();
  for (int slot = 0; slot <= loaded.LastMethod; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    window.Command(MethodCommand(slot));
    RunAndStop(window);
  }
  ExitAndExpectSavedAsLoaded(window, loaded);
}

// What the panel's reports store of a method: its texts as they stand, but
// never more than the editor keeps (499 description characters, 99 of a
// phase list), so an overfilled foreign field comes back cut and terminated.
TSettings AsStoredByTheEditor(TSettings settings) {
  for (int slot = 0; slot <= settings.LastMethod; ++slot) {
    TMethod& method = settings.Methods[static_cast<std::size_t>(slot)];
    method.Description.Assign(std::string(method.Description.View()), kStoredDescriptionChars);
    for (auto& times : method.ValveTimes) times.Assign(std::string(times.View()), kStoredValveTimesChars);
  }
  return settings;
}

// The edits' limits bind typing only: a foreign phase list of 100
// characters, or a cycle time whose text is longer than 9 characters (1e10,
// or the 1.7e38 of an exponent 255), is shown whole; focus changes store
// every text as shown, within the editor's limits.
TEST_P(ForeignFileWindow, ShowsEveryMethodAsStoredThroughFocusChanges) {
  TSequencerWindow& window = StartOnTheFile();
  const TSettings loaded = window.View().Settings();
  for (int slot = 0; slot <= loaded.LastMethod; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    window.Command(MethodCommand(slot));
    ExpectPanelShowsMethod(window);
    // The operator clicks through the edits: every focus change reports.
    for (int id = kDescriptionEdit; id <= kCycleCountEdit; ++id) window.Controls().Find(id)->setFocus();
    window.Controls().Find(kRunButton)->setFocus();
  }
  ExitAndExpectSavedAsLoaded(window, AsStoredByTheEditor(loaded));
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignFileWindow, testing::ValuesIn(kWindowFiles), CaseName{});

}  // namespace
}  // namespace sorvenna
