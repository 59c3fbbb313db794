#pragma once

// An X server of the test's own (Xvfb), for a program that must reach a
// real display: one started through the card launcher, which lets no
// offscreen platform through.

#include <QProcess>
#include <QString>

namespace sorvenna {

class VirtualDisplay {
 public:
  // Starts Xvfb on a display number it picks itself; Name() is empty when
  // it could not start (Xvfb missing).
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", for DISPLAY.
  const QString& Name() const { return name_; }
  // Ends the server as a crash or a lost session does.
  void End();

 private:
  QProcess server_;
  QString name_;
};

}  // namespace sorvenna
