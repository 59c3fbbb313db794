// Accelerator translation: the table's keys become commands whichever
// control has the focus, before the control sees them, and not at all while
// a modal dialog runs.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "accelerator_table.h"
#include "platform/accelerator_filter.h"

namespace sorvenna {
namespace {

// Puts a window with a one-line edit and a larger text field under one filter built from
// MainAccelerators(), whose callback appends each command to commands_. Nothing is translated
// until a test calls Activate(). window_ is declared first because the two controls are made as
// its children and the filter takes it in its constructor.
class AcceleratorFilterTest : public testing::Test {
 protected:
  AcceleratorFilterTest()
      : edit_(new QLineEdit(&window_)),
        notes_(new QPlainTextEdit(&window_)),
        filter_(window_, MainAccelerators(), [this](int command) { commands_.push_back(command); }) {
    notes_->move(0, 40);
    window_.show();
    window_.activateWindow();
    // setFocus() gives a control the real focus only in an active window, so the tests must not
    // start before this.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window_));
  }

  QWidget window_;
  QLineEdit* edit_;
  QPlainTextEdit* notes_;
  AcceleratorFilter filter_;
  std::vector<int> commands_;
};

TEST_F(AcceleratorFilterTest, KeysBecomeCommandsInsideAnEdit) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int command;
  };
  const Case cases[] = {
      {Qt::Key_F9, Qt::NoModifier, 101},     {Qt::Key_R, Qt::ControlModifier, 101},
      {Qt::Key_F10, Qt::NoModifier, 102},    {Qt::Key_S, Qt::ControlModifier, 102},
      {Qt::Key_Escape, Qt::NoModifier, 102}, {Qt::Key_F11, Qt::NoModifier, 103},
      {Qt::Key_P, Qt::ControlModifier, 103}, {Qt::Key_F12, Qt::NoModifier, 104},
      {Qt::Key_C, Qt::ControlModifier, 104}, {Qt::Key_F1, Qt::NoModifier, 401},
  };
  filter_.Activate();
  edit_->setText("keep");
  // With the text selected, any character that slipped through to the edit would replace it, and
  // the comparison with "keep" at the end would fail.
  edit_->selectAll();
  for (QWidget* target : {static_cast<QWidget*>(edit_), static_cast<QWidget*>(notes_), &window_}) {
    target->setFocus();
    for (const Case& c : cases) {
      // Emptied for each key, so that the comparison demands exactly one command per press, not
      // merely the right one among several.
      commands_.clear();
      QTest::keyClick(target, c.key, c.modifiers);
      EXPECT_EQ(commands_, (std::vector<int>{c.command})) << c.key;
    }
  }
  EXPECT_EQ(edit_->text(), "keep");
  EXPECT_TRUE(notes_->toPlainText().isEmpty());
}

TEST_F(AcceleratorFilterTest, OtherKeysAndOtherModifiersReachTheControl) {
  filter_.Activate();
  edit_->setFocus();
  QTest::keyClick(edit_, Qt::Key_R);
  // This key and the next differ from table rows only by the added Shift, which must be enough to
  // stop a match. Neither types anything, so the plain R alone leaves "r".
  QTest::keyClick(edit_, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(edit_, Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_TRUE(commands_.empty());
  EXPECT_EQ(edit_->text(), "r");
}

TEST_F(AcceleratorFilterTest, NothingIsTranslatedBeforeActivation) {
  edit_->setFocus();
  QTest::keyClick(edit_, Qt::Key_F9);
  QTest::keyClick(edit_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(commands_.empty());
}

TEST_F(AcceleratorFilterTest, AModalDialogKeepsItsKeys) {
  filter_.Activate();
  QDialog dialog(&window_);
  auto* field = new QLineEdit(&dialog);
  bool escapeClosed = false;
  // exec() blocks, so the keys are sent from a timer that fires inside the dialog's own event
  // loop.
  QTimer::singleShot(0, &dialog, [&] {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F9);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    // Sent past the dialog straight to the window behind it; even there F10 must not become 102.
    QTest::keyClick(&window_, Qt::Key_F10);
    QTest::keyClick(field, Qt::Key_Escape);
    escapeClosed = !dialog.isVisible();
    // If Escape did not close the dialog, exec() would never return and the test would hang
    // instead of failing.
    if (!escapeClosed) dialog.reject();
  });
  dialog.exec();
  EXPECT_TRUE(escapeClosed);
  EXPECT_TRUE(commands_.empty());
  // Translation is back as soon as the dialog has ended, without a second Activate().
  QTest::keyClick(edit_, Qt::Key_F9);
  EXPECT_EQ(commands_, (std::vector<int>{101}));
}

}  // namespace
}  // namespace sorvenna
