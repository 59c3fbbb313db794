// The window's dialogs over their templates: the interface address, the
// method dialogs through the Methods menu, and the error box behind which a
// run goes on.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/address_dialog.h"
#include "card/error_kind.h"
#include "dialog_templates.h"
#include "platform/drop_down_list.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"
#include "window_fixture.h"

namespace sorvenna {
namespace {

// Works the dialogs with simulated keys and clicks, then checks what they leave in the card, the
// menu and the settings. The address tests build the dialog directly on a simulated card, while
// the WindowTest ones open theirs through a whole window. Running a modal dialog blocks the
// caller, so the answers are arranged before it opens, and what they see is copied into locals
// that are checked after it has closed.
QString StatusOf(TAddressDialog& dialog) { return dialog.Dialog().ItemText(kAddressStatus); }

TEST(AddressDialog, OpensOnTheProgramsAddressAndTestsTheCardOnEveryTouch) {
  // The simulated card is at $248 and the program's address is $240, one entry above it in the
  // list. So the dialog opens on "not ready", and one Key_Down reaches "interface OK".
  TestCard bus(0x248);
  InterfaceCard card(bus);
  card.InterfaceAddress = 0x240;
  TAddressDialog dialog(card, nullptr);
  QStringList texts;
  for (int i = 0; i < dialog.List().count(); ++i) texts << dialog.List().itemText(i);
  EXPECT_EQ(texts, (QStringList{"$220", "$228", "$230", "$238", "$240", "$248", "$280", "$288"}));
  EXPECT_EQ(dialog.List().currentIndex(), 4);
  EXPECT_EQ(StatusOf(dialog), "not ready");
  EXPECT_EQ(dialog.Dialog().focusWidget(), dialog.Dialog().Item(1));
  // The dialog opens with the focus on item 1, so the list needs it before it can take the key.
  dialog.List().setFocus();
  QTest::keyClick(&dialog.List(), Qt::Key_Down);
  EXPECT_EQ(dialog.List().currentIndex(), 5);
  EXPECT_EQ(StatusOf(dialog), "interface OK");
  // Trying an address must not write to the bus.
  EXPECT_TRUE(bus.Writes().empty());
}

TEST(AddressDialog, OkTakesTheChosenAddressAndCancelNothing) {
  struct Case {
    std::uint16_t start;
    bool touchList;
    bool ok;
    std::uint16_t after;
  };
  // Key_Down moves one entry: from $240 at index 4 to $248 at index 5. $300 is not in the list;
  // ending on $228, index 1, means the list stood on $220, index 0.
  const Case cases[] = {
      {0x240, true, true, 0x248},   // moved down one and confirmed
      {0x240, true, false, 0x240},  // moved, then cancelled
      {0x300, false, true, 0x300},  // an address from a file, list untouched: kept
      {0x300, true, true, 0x228},   // once the list has spoken, it decides
  };
  for (const Case& c : cases) {
    // None of the expected addresses is $220, so OK takes an address even where the card does not
    // answer.
    TestCard bus(0x220);
    InterfaceCard card(bus);
    card.InterfaceAddress = c.start;
    TAddressDialog dialog(card, nullptr);
    // Run does not return until the dialog ends, so the input is queued first and delivered by the
    // dialog's own event loop. The captured references stay valid because Run returns within this
    // iteration.
    QTimer::singleShot(0, &dialog.Dialog(), [&] {
      if (c.touchList) QTest::keyClick(&dialog.List(), Qt::Key_Down);
      QWidget* button = dialog.Dialog().Item(c.ok ? 1 : 2);
      QTest::mouseClick(button, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.Run(), c.ok ? 1 : 2) << c.start;
    EXPECT_EQ(card.InterfaceAddress, c.after) << c.start;
  }
}

TEST_F(WindowTest, InsertingThroughTheMenuAsksForTheNameAndListsTheMethod) {
  TSequencerWindow& window = Start();
  QString caption;
  AnswerModal<TemplateDialog>(
      [&](TemplateDialog& dialog) {
        caption = dialog.windowTitle();
        auto* edit = dialog.findChild<QLineEdit*>();
        QTest::keyClicks(edit, "Rinse with a long name beyond");
        QTest::keyClick(edit, Qt::Key_Return);
      },
      [&] { window.Menu().Find(kInsertMethodCommand)->trigger(); });
  EXPECT_EQ(caption, "Insert method");
  // The new method takes slot 0 (item 219) and comes last with number 1.
  EXPECT_EQ(window.Menu().Find(218)->text(), "&0 - Standard");
  // The 29 characters typed are cut to the first 20, in the menu as well as in control 908.
  EXPECT_EQ(window.Menu().Find(219)->text(), "&1 - Rinse with a long na");
  EXPECT_TRUE(window.Menu().Find(219)->isChecked());
  EXPECT_FALSE(window.Menu().Find(218)->isChecked());
  EXPECT_EQ(window.Controls().GetText(908), "Rinse with a long na");
  window.Menu().Find(218)->trigger();
  EXPECT_EQ(window.Controls().GetText(908), "Standard");
}

TEST_F(WindowTest, TheRunGoesOnBehindTheErrorBox) {
  TSequencerWindow& window = Start();
  window.Command(kRunCommand);
  ASSERT_TRUE(window.TimerRunning());
  // Drops the writes made by starting the run, so that only those made behind the box are counted.
  card_.ClearWrites();
  QString text;
  std::size_t writesWhileOpen = 0;
  int looks = 0;
  LookWhileModal<QMessageBox>(
      10,
      [&](QMessageBox& box) {
        text = box.text();
        card_.Advance(50'000);  // half a second of card time per look
        writesWhileOpen = card_.ValveWrites().size();
        // Closes the box at the third valve write. If the run stalls, the 501st look closes it
        // instead, and the count check below fails rather than the test hanging.
        if (writesWhileOpen >= 3 || ++looks > 500) box.button(QMessageBox::Ok)->click();
      },
      [&] { window.ShowError(ErrorKind::Interface, {}); });
  EXPECT_EQ(text, "Interface LPQ-716 error.");
  EXPECT_GE(writesWhileOpen, 3u);
}

TEST_F(WindowTest, WithTenMethodsInsertShowsTheLimitBoxInsteadOfTheDialog) {
  TSettings settings = DefaultSettings();
  // LastMethod is an index, so 9 stands for ten methods, slots 0 to 9.
  settings.LastMethod = 9;
  for (auto& method : settings.Methods) method = settings.Methods[0];
  // Has to come before Start, so that the window opens with the list already full.
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  QString shown;
  AnswerModal<QMessageBox>(
      [&](QMessageBox& box) {
        shown = box.windowTitle() + ": " + box.text();
        box.button(QMessageBox::Ok)->click();
      },
      [&] { window.Command(kInsertMethodCommand); });
  EXPECT_EQ(shown, "Sorvenna: Cannot insert the method (max 10)");
  // Still 9: the refused insertion has added nothing.
  EXPECT_EQ(window.View().Settings().LastMethod, 9);
}

}  // namespace
}  // namespace sorvenna
