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
#include "platform/template_dialog.h"

namespace sorvenna {

class Operator {
 public:
  explicit Operator(TSequencerWindow& window) : window_(window) {}

  // Clicks into an edit of the main window, selects all its text and types
  // the new text over it, key by key.
  void TypeOver(int editId, const QString& text);
  // A left click in the middle of a control of the main window.
  void Click(int controlId);
  // A key to the widget with the keyboard focus (the window when none has it).
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  // Alt and the popup's access key, then the item's access key; afterwards
  // the main window is active again. False when the popup did not open.
  bool ChooseFromMenu(QChar popupKey, QChar itemKey);
  // The same for an item that opens a modal dialog: `inDialog` works the
  // dialog while it is up and must close it. False when no dialog came; a
  // dialog that `inDialog` leaves open is cancelled, and false returned.
  bool ChooseFromMenuWithDialog(QChar popupKey, QChar itemKey, const std::function<void(TemplateDialog&)>& inDialog);

  // What the window shows now: the client area grabbed from the screen.
  QImage Screen() const;
  // The four lamps' colours, valve 1 first, read from the screen.
  std::array<QColor, 4> Lamps() const;

 private:
  TSequencerWindow& window_;
};

// The colours of four lamps that show `mask`: red for a valve that is on.
std::array<QColor, 4> LampsFor(std::uint8_t mask);

}  // namespace sorvenna
