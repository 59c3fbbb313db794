// The interface address chosen through Setup, Interface setup, as the
// operator chooses it with the keyboard and the mouse: the card's answer at
// each address shown, the error box of a card that no longer answers, and
// the address that reaches the file written at exit.
#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

#include "dialog_templates.h"
#include "simulated_window.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"

namespace sorvenna {
namespace {

class AddressWindowTest : public SimulatedWindowTest {
 protected:
  static QComboBox& List(TemplateDialog& dialog) { return *dynamic_cast<QComboBox*>(dialog.Item(kAddressList)); }
  static QString Status(TemplateDialog& dialog) { return dialog.ItemText(kAddressStatus); }

  bool WithAddressDialog(const std::function<void(TemplateDialog&)>& act) {
    return WithDialog(act, [this] { window_->Menu().Find(kInterfaceSetupCommand)->trigger(); });
  }

  // Gives a work command with the button and answers the box it shows;
  // the box's caption and text, empty when none came.
  QString BoxOfButton(int button) {
    QString shown;
    AnswerModal<QMessageBox>(
        [&](QMessageBox& box) {
          shown = box.windowTitle() + ": " + box.text() + (box.icon() == QMessageBox::Warning ? " (!)" : "");
          QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        },
        [&] { QTest::mouseClick(Control<QPushButton>(button), Qt::LeftButton); });
    return shown;
  }
};

TEST_F(AddressWindowTest, AnAddressWhereNoCardAnswersMakesRunReportTheCardError) {
  TSettings settings = DefaultSettings();
  settings.Methods[0].StopValves = 0b0101;
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  QTest::mouseClick(Control<QPushButton>(kStopButton), Qt::LeftButton);
  ASSERT_EQ(card_.Latch(), 0b0101);
  QStringList seen;
  ASSERT_TRUE(WithAddressDialog([&](TemplateDialog& dialog) {
    seen << dialog.windowTitle() << List(dialog).currentText() + " " + Status(dialog);
    // Tab to the list, then down the list to $240; every step tests the card.
    QTest::keyClick(dialog.Item(kDialogOk), Qt::Key_Tab);
    for (int step = 0; step < 4; ++step) {
      QTest::keyClick(&List(dialog), Qt::Key_Down);
      seen << List(dialog).currentText() + " " + Status(dialog);
    }
    QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
  }));
  EXPECT_EQ(seen, (QStringList{"Interface LPQ-716", "$220 interface OK", "$228 not ready", "$230 not ready",
                               "$238 not ready", "$240 not ready"}));
  EXPECT_EQ(window.View().CardAddress(), 0x240);
  // The card does not answer there: Run shows the box and changes nothing.
  const std::size_t writes = latched_.size();
  const QImage before = Screen();
  EXPECT_EQ(BoxOfButton(kRunButton), "Sorvenna: Interface LPQ-716 error.\nNothing answers at the address 0x240. (!)");
  EXPECT_EQ(window.View().RunState(), kStopState);
  EXPECT_EQ(window.Controls().GetText(kStatusText), "Stop");
  EXPECT_FALSE(window.TimerRunning());
  EXPECT_EQ(latched_.size(), writes);
  EXPECT_EQ(card_.Latch(), 0b0101);
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(beeper_.beeps, 0);
  window.Menu().Find(kExitCommand)->trigger();
  EXPECT_EQ(SavedSettings().InterfaceAddress.Get(), 0x240);
}

// The address changed during a run in precision work: the counter reads
// nothing at the new address, yet every tick ends; the run cannot be
// stopped there, and stops once the card's address is chosen again.
TEST_F(AddressWindowTest, ARunWhoseCardStopsAnsweringGoesOnUntilTheCardIsBack) {
  TSettings settings = DefaultSettings();
  settings.Methods[0].StopValves = 0b1000;
  WriteSettings(settings);
  TSequencerWindow& window = Start();
  window.Menu().Find(kPrecisionWorkCommand)->trigger();
  clock_.SetStepPerRead(500'000);  // a polling spell sees card time go by
  ClickRun();
  TickUntil(2.0L);
  ASSERT_EQ(card_.Latch(), 1);
  const auto chooseAddress = [this](Qt::Key direction) {
    return WithAddressDialog([direction](TemplateDialog& dialog) {
      QTest::keyClick(dialog.Item(kDialogOk), Qt::Key_Tab);
      for (int step = 0; step < 4; ++step) QTest::keyClick(&List(dialog), direction);
      QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
    });
  };
  ASSERT_TRUE(chooseAddress(Qt::Key_Down));
  ASSERT_EQ(window.View().CardAddress(), 0x240);
  // The readings stand still there; the spell of each tick still ends.
  const std::size_t writes = latched_.size();
  for (int tick = 0; tick < 3; ++tick) Tick();
  EXPECT_EQ(latched_.size(), writes);
  EXPECT_EQ(window.View().RunState(), kRunState);
  // Esc finds no card: the box, and the run goes on.
  QString shown;
  AnswerModal<QMessageBox>(
      [&](QMessageBox& box) {
        shown = box.text();
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
      },
      [&] { QTest::keyClick(Control<QWidget>(901), Qt::Key_Escape); });
  EXPECT_EQ(shown, "Interface LPQ-716 error.\nNothing answers at the address 0x240.");
  EXPECT_EQ(window.View().RunState(), kRunState);
  EXPECT_TRUE(window.TimerRunning());
  // Back at the card's own address the run carries on from the card's time.
  ASSERT_TRUE(chooseAddress(Qt::Key_Up));
  ASSERT_EQ(window.View().CardAddress(), 0x220);
  TickUntil(6.5L);
  EXPECT_EQ(latched_.size(), writes + 1);
  EXPECT_EQ(card_.Latch(), 0);
  QTest::keyClick(Control<QWidget>(901), Qt::Key_Escape);
  EXPECT_EQ(window.View().RunState(), kStopState);
  EXPECT_EQ(card_.Latch(), 0b1000);
  EXPECT_EQ(beeper_.beeps, 0);
}

// An address that only a file can hold stays unless the operator takes
// another from the list.
TEST_F(AddressWindowTest, AnAddressFromTheFileSurvivesAnImmediateOk) {
  struct Case {
    const char* name;
    bool touchList;  // Tab to the list and one step down
    Qt::Key end;     // the key that ends the dialog, or none for a click on OK
    std::uint16_t saved;
  };
  const Case cases[] = {
      {"OK clicked at once", false, Qt::Key_unknown, 0x300},
      {"Return at once", false, Qt::Key_Return, 0x300},
      {"list touched, then Esc", true, Qt::Key_Escape, 0x300},
      {"list touched, then OK", true, Qt::Key_unknown, 0x228},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSettings settings = DefaultSettings();
    settings.InterfaceAddress.Set(0x300);
    WriteSettings(settings);
    TSequencerWindow& window = Start();
    QString opened;
    ASSERT_TRUE(WithAddressDialog([&](TemplateDialog& dialog) {
      opened = List(dialog).currentText() + " " + Status(dialog);
      if (c.touchList) {
        QTest::keyClick(dialog.Item(kDialogOk), Qt::Key_Tab);
        QTest::keyClick(&List(dialog), Qt::Key_Down);
      }
      if (c.end == Qt::Key_unknown) {
        QTest::mouseClick(dialog.Item(kDialogOk), Qt::LeftButton);
      } else {
        QTest::keyClick(QApplication::focusWidget(), c.end);
      }
      if (dialog.isVisible()) {
        ADD_FAILURE() << "the dialog stayed open";
        dialog.reject();
      }
    }));
    EXPECT_EQ(opened, "$220 not ready");
    window.Menu().Find(kExitCommand)->trigger();
    EXPECT_EQ(SavedSettings().InterfaceAddress.Get(), c.saved);
  }
}

}  // namespace
}  // namespace sorvenna
