#pragma once

// Acting on a modal box or dialog from inside its own loop: what the timer
// and the card do while the operator reads is seen that way. A modal widget
// the test does not expect is closed at once and fails the test, so a wrong
// box never holds the test until its timeout.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace sorvenna {

namespace modal_watch {

inline std::string Describe(QWidget& modal) {
  QString text = QString::fromLatin1(modal.metaObject()->className()) + " \"" + modal.windowTitle() + "\"";
  if (auto* box = qobject_cast<QMessageBox*>(&modal)) text += ": " + box->text();
  return text.toStdString();
}

// Fails the test at the caller's `file` and `line` and closes `modal`, so
// that the code behind it goes on.
inline void Refuse(QWidget& modal, const char* why, const char* file, int line) {
  ADD_FAILURE_AT(file, line) << why << ": " << Describe(modal);
  if (auto* dialog = qobject_cast<QDialog*>(&modal)) {
    dialog->reject();
  } else {
    modal.close();
  }
}

// How often the watchers look while the code under test runs a loop.
constexpr int kLookIntervalMs = 1;

}  // namespace modal_watch

// Calls `answer` once on the modal widget of type Modal that `open` brings
// up, from inside its loop; true when it came. Any other modal widget while
// `open` runs, and the answered one when `answer` leaves it open, fails the
// test and is closed.
template <typename Modal>
bool AnswerModal(const std::function<void(Modal&)>& answer, const std::function<void()>& open,
                 const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  QTimer watcher;
  watcher.setInterval(modal_watch::kLookIntervalMs);
  bool came = false;
  QPointer<QWidget> answered;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    if (came && answered == modal) return modal_watch::Refuse(*modal, "left open by the test's answer", file, line);
    auto* expected = dynamic_cast<Modal*>(modal);
    if (came || expected == nullptr) {
      return modal_watch::Refuse(*modal, "a modal widget the test does not answer", file, line);
    }
    came = true;
    answered = modal;
    answer(*expected);
  });
  watcher.start();
  open();
  return came;
}

// Calls `look` on the active modal widget of type Modal every `intervalMs`
// while `open` runs, until `look` closes it; a modal widget of another type
// fails the test and is closed.
template <typename Modal>
void LookWhileModal(int intervalMs, const std::function<void(Modal&)>& look, const std::function<void()>& open,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  QTimer watcher;
  watcher.setInterval(intervalMs);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    auto* expected = dynamic_cast<Modal*>(modal);
    if (expected == nullptr) return modal_watch::Refuse(*modal, "a modal widget the test does not look at", file, line);
    look(*expected);
  });
  watcher.start();
  open();
}

}  // namespace sorvenna
