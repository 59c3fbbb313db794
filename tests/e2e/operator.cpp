/*
 * Turns an operator's actions into synthetic Qt mouse and key events and reads the results back as
 * pixels. Keys go to the widget that has the focus at that moment, so the order of calls matters:
 * a click or an edit decides where the next key lands. The standing clock works beside this,
 * moving the card's time on and running the event loop until someone has read it.
 */
#include "operator.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "display/lamps.h"
#include "support/modal_watch.h"

namespace sorvenna {

namespace {

// Qt's key codes for Latin letters equal their upper-case characters, so 'i' and 'I' both give
// Qt::Key_I.
Qt::Key KeyOf(QChar letter) { return static_cast<Qt::Key>(letter.toUpper().unicode()); }

QWidget* KeyTarget(TSequencerWindow& window) {
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr ? focus : &window;
}

}  // namespace

void Operator::TypeOver(int editId, const QString& text) {
  QWidget* edit = window_.Controls().Find(editId);
  QTest::mouseClick(edit, Qt::LeftButton);
  // With everything selected, the first typed character replaces the old text. An empty text sends
  // no key and so leaves the old content standing.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, text);
}

void Operator::Type(const QString& text) { QTest::keyClicks(KeyTarget(window_), text); }

void Operator::Click(int controlId) { QTest::mouseClick(window_.Controls().Find(controlId), Qt::LeftButton); }

void Operator::Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(KeyTarget(window_), key, modifiers);
}

bool Operator::ChooseFromMenu(QChar popupKey, QChar itemKey) {
  QTest::keyClick(KeyTarget(window_), KeyOf(popupKey), Qt::AltModifier);
  auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (popup == nullptr) return false;
  QTest::keyClick(popup, KeyOf(itemKey));
  // A desktop gives the activation back to the main window when a menu or
  // a dialog closes; the offscreen platform leaves that to its user.
  window_.activateWindow();
  // The result is also false when the menu worked but the window did not become active in time.
  return QTest::qWaitForWindowActive(&window_);
}

bool Operator::ChooseFromMenuWithDialog(QChar popupKey, QChar itemKey,
                                        const std::function<void(TemplateDialog&)>& inDialog) {
  // The dialog runs modally inside the menu's key press, so it is worked
  // from inside its own loop.
  bool opened = false;
  // The call into the menu returns only after the dialog has closed, so opened is not yet set
  // while inDialog runs.
  const bool worked = AnswerModal<TemplateDialog>(inDialog, [&] { opened = ChooseFromMenu(popupKey, itemKey); });
  return opened && worked;
}

// Grabbing renders the client area through its paint code, so whatever painting sets off happens
// here too.
QImage Operator::Screen() const { return window_.Client().grab().toImage(); }

std::array<QColor, 4> Operator::Lamps() const {
  // One grab serves all four lamps, so their colours belong to the same moment. The centre of lamp
  // 0's box is (82, 97), well clear of its outline.
  const QImage screen = Screen();
  std::array<QColor, 4> lamps;
  for (int lamp = 0; lamp < kLampCount; ++lamp) {
    const PixelRect box = LampBox(lamp);
    lamps[static_cast<std::size_t>(lamp)] = screen.pixelColor((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  }
  return lamps;
}

bool StandingClock::MoveTo(std::int64_t now) {
  now_ = now;
  // The count is taken after now_ is set, so any reading beyond it has returned the new time.
  const std::int64_t before = readings_;
  return QTest::qWaitFor([&] { return readings_ > before; }, 5000);
}

std::array<QColor, 4> LampsFor(std::uint8_t mask) {
  std::array<QColor, 4> lamps;
  for (int lamp = 0; lamp < kLampCount; ++lamp) {
    // Bit 0 belongs to the first lamp: mask 6 gives green, red, red, green. Bits above the fourth
    // are ignored.
    const Rgb colour = ((mask >> lamp) & 1) != 0 ? kRedLamp : kGreenLamp;
    lamps[static_cast<std::size_t>(lamp)] = QColor(colour.r, colour.g, colour.b);
  }
  return lamps;
}

}  // namespace sorvenna
