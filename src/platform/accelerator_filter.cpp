#include "platform/accelerator_filter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWidget>

namespace sorvenna {

namespace {

Qt::Key QtKey(AcceleratorKey key) {
  switch (key) {
    case AcceleratorKey::F1: return Qt::Key_F1;
    case AcceleratorKey::F9: return Qt::Key_F9;
    case AcceleratorKey::F10: return Qt::Key_F10;
    case AcceleratorKey::F11: return Qt::Key_F11;
    case AcceleratorKey::F12: return Qt::Key_F12;
    case AcceleratorKey::Escape: return Qt::Key_Escape;
    case AcceleratorKey::LetterC: return Qt::Key_C;
    case AcceleratorKey::LetterP: return Qt::Key_P;
    case AcceleratorKey::LetterR: return Qt::Key_R;
    case AcceleratorKey::LetterS: return Qt::Key_S;
  }
  return Qt::Key_unknown;
}

// Shift, Ctrl and Alt must be exactly as the entry says.
constexpr Qt::KeyboardModifiers kCountedModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// Keys the menus keep for themselves, as the old menu loop did: those of an
// open menu, context menu or drop-down list, and those of the menu bar while
// the keyboard works it (it keeps the focus once Esc has closed its menu,
// until a second Esc). The bar's keys count even where it passes them on to
// the window. Esc closing a menu is no Stop.
bool MenusHoldTheKeyboard() {
  return QApplication::activePopupWidget() != nullptr ||
         qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr;
}

}  // namespace

AcceleratorFilter::AcceleratorFilter(QWidget& window, std::vector<AcceleratorRow> table, CommandReport command)
    : window_(window), table_(std::move(table)), command_(std::move(command)) {}

AcceleratorFilter::~AcceleratorFilter() {
  if (active_) qApp->removeEventFilter(this);
}

void AcceleratorFilter::Activate() {
  if (active_) return;
  qApp->installEventFilter(this);
  active_ = true;
}

std::optional<int> AcceleratorFilter::CommandFor(const QKeyEvent& event) const {
  const Qt::KeyboardModifiers held = event.modifiers() & kCountedModifiers;
  for (const AcceleratorRow& entry : table_) {
    const Qt::KeyboardModifiers wanted = entry.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    if (event.key() == QtKey(entry.key) && held == wanted) return entry.command;
  }
  return std::nullopt;
}

bool AcceleratorFilter::AimedAtWindow(QObject* watched) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget != nullptr && (widget == &window_ || window_.isAncestorOf(widget));
}

bool AcceleratorFilter::eventFilter(QObject* watched, QEvent* event) {
  const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
  if (!key || QApplication::activeModalWidget() != nullptr || MenusHoldTheKeyboard() || !AimedAtWindow(watched)) {
    return false;
  }
  const auto command = CommandFor(*static_cast<QKeyEvent*>(event));
  if (!command) return false;
  event->accept();
  // The override only claims the key, so that no shortcut takes it; the key
  // press that follows carries the command.
  if (event->type() == QEvent::KeyPress) command_(*command);
  return true;
}

}  // namespace sorvenna
