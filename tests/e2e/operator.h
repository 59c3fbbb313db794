#pragma once

// The operator's hands on the main window: the mouse on its controls, the
// keyboard on whatever has the focus, the menus through their access keys,
// and the eyes on the lamps. Nothing here calls the window's own commands.
#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "app/sequencer_window.h"
#include "card/simulated_card.h"
#include "platform/template_dialog.h"

namespace sorvenna {

class Operator {
 public:
  explicit Operator(TSequencerWindow& window) : window_(window) {}

  // Clicks into an edit of the main window, selects all its text and types
  // the new text over it, key by key.
  void TypeOver(int editId, const QString& text);
  // Text typed key by key into the widget with the keyboard focus.
  void Type(const QString& text);
  // A left click in the middle of a control of the main window.
  void Click(int controlId);
  // A key to the widget with the keyboard focus (the window when none has it).
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // Alt and the popup's access key, then the item's access key; afterwards
  // the main window is active again. False when the popup did not open.
  bool ChooseFromMenu(QChar popupKey, QChar itemKey);
  // The same for an item that opens a modal dialog: `inDialog` works the
  // dialog while it is up and must close it. False when no dialog came; a
  // dialog that `inDialog` leaves open, or another modal box, fails the test
  // and is closed.
  bool ChooseFromMenuWithDialog(QChar popupKey, QChar itemKey, const std::function<void(TemplateDialog&)>& inDialog);

  // What the window shows now: the client area grabbed from the screen.
  QImage Screen() const;
  // The four lamps' colours, valve 1 first, read from the screen.
  std::array<QColor, 4> Lamps() const;

 private:
  TSequencerWindow& window_;
};

// The simulated card's time: it stands still until it is moved on, and its
// readings are counted, so that the caller knows when a timer tick has
// looked at the card.
class StandingClock {
 public:
  static constexpr std::int64_t kNsPerSecond = 1'000'000'000;

  SimulatedCard::Clock Reader() {
    return [this] {
      ++readings_;
      return now_;
    };
  }
  std::int64_t Now() const { return now_; }
  // Moves the time on to `now` and lets the window work until it has been
  // read at that time; false when nothing reads it within five seconds.
  bool MoveTo(std::int64_t now);

 private:
  std::int64_t now_ = 1000 * kNsPerSecond;
  std::int64_t readings_ = 0;
};

// The colours of four lamps that show `mask`: red for a valve that is on.
std::array<QColor, 4> LampsFor(std::uint8_t mask);

}  // namespace sorvenna
