// The window on the real card holds its lock and moves it with the address
// chosen in the address dialog: an address whose card another program
// drives is refused with the box, and the window stays on its card.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "card/card_lock.h"
#include "support/headless_window.h"
#include "support/scratch_dir.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

TEST(WindowCardLock, MovesWithTheAddressAndRefusesACardAnotherProgramDrives) {
  ScratchDir runtime("sorvenna-lock");
  setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  std::string problem;
  const std::filesystem::path folder = CardLockFolder(false, problem);
  ASSERT_FALSE(folder.empty()) << problem;
  // Another program drives the card at 0x228.
  CardLockResult other = TakeCardLock("lpq716-0x228", folder);
  ASSERT_TRUE(other.lock.has_value()) << other.problem;

  reliability::StartedProgram program(DefaultSettings());
  ASSERT_EQ(program.prepared, 0);
  reliability::HeadlessWindow& window = program.window;
  HeldCard held(CardSelection{.backend = CardSelection::Backend::Ports});
  ASSERT_EQ(held.Take(0x220), "");
  window.sequencer.SetCardClaim([&held](std::uint16_t address) { return held.MoveTo(address); });
  std::uint16_t chosen = 0;
  window.services.addressDialog = [&chosen](InterfaceCard& card) { card.InterfaceAddress = chosen; };

  chosen = 0x228;
  window.Command(kInterfaceSetupCommand);
  EXPECT_EQ(window.View().CardAddress(), 0x220);
  EXPECT_EQ(window.services.cardHeldErrors, 1);

  chosen = 0x230;
  window.Command(kInterfaceSetupCommand);
  EXPECT_EQ(window.View().CardAddress(), 0x230);
  EXPECT_EQ(window.services.cardHeldErrors, 1);
  // The card the window left is free for another program, the new one is held.
  EXPECT_TRUE(TakeCardLock("lpq716-0x220", folder).lock.has_value());
  EXPECT_FALSE(TakeCardLock("lpq716-0x230", folder).lock.has_value());
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace sorvenna
