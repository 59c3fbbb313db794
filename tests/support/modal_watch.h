#pragma once

// Acting behind a modal box or dialog, from inside its own loop, over and
// over until the test answers it: what the timer and the card do while
// the operator reads is seen that way.

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <functional>

namespace sorvenna {

// Calls `look` on the active modal widget of type Modal every `intervalMs`
// while `open` runs.
template <typename Modal>
void LookWhileModal(int intervalMs, const std::function<void(Modal&)>& look, const std::function<void()>& open) {
  QTimer watcher;
  watcher.setInterval(intervalMs);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* modal = dynamic_cast<Modal*>(QApplication::activeModalWidget());
    if (modal != nullptr) look(*modal);
  });
  watcher.start();
  open();
}

}  // namespace sorvenna
