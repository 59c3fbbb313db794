// The window timer and the error box: the timer's period starts afresh on
// every start, and it keeps ticking behind an open box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/message_box.h"
#include "platform/window_timer.h"
#include "support/modal_watch.h"

namespace sorvenna {
namespace {

TEST(WindowTimer, StartingAgainStartsThePeriodAfresh) {
  int ticks = 0;
  WindowTimer timer([&] { ++ticks; });
  timer.Start();
  // Started again every 20 ms, the 55 ms timer never comes due.
  int restarts = 0;
  QTimer restarter;
  restarter.setInterval(20);
  QObject::connect(&restarter, &QTimer::timeout, [&] {
    timer.Start();
    ++restarts;
  });
  restarter.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return restarts >= 12; }, 10000));
  restarter.stop();
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 10000));
  timer.Kill();
  EXPECT_FALSE(timer.Running());
  const int seen = ticks;
  QTest::qWait(120);
  EXPECT_EQ(ticks, seen);
}

TEST(ExclamationBox, ShowsItsTextAndKeepsTheTimerTickingBehindIt) {
  QWidget owner;
  owner.show();
  int ticks = 0;
  WindowTimer timer([&] { ++ticks; });
  timer.Start();
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  qsizetype buttons = 0;
  int ticksAtOpen = -1;
  int ticksWhileOpen = 0;
  int looks = 0;
  // Once the box is up, count the ticks that arrive behind it, then answer it
  // (after three ticks, or after some five seconds if none come).
  LookWhileModal<QMessageBox>(
      10,
      [&](QMessageBox& box) {
        if (ticksAtOpen < 0) {
          caption = box.windowTitle();
          text = box.text();
          icon = box.icon();
          buttons = box.buttons().size();
          ticksAtOpen = ticks;
        }
        ticksWhileOpen = ticks - ticksAtOpen;
        if (ticksWhileOpen >= 3 || ++looks > 500) box.button(QMessageBox::Ok)->click();
      },
      [&] { ShowExclamationBox(&owner, QStringLiteral("Interface LPQ-716 error.")); });
  EXPECT_EQ(caption, "Sorvenna");
  EXPECT_EQ(text, "Interface LPQ-716 error.");
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_EQ(buttons, 1);
  EXPECT_GE(ticksWhileOpen, 3);
  EXPECT_TRUE(timer.Running());
}

}  // namespace
}  // namespace sorvenna
