// The main of the widget test runners: a real QApplication in the program's
// style, on the offscreen platform unless a display platform was asked for,
// with the standard paths kept away from the user's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <cstdlib>

#include "platform/program_style.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QStandardPaths::setTestModeEnabled(true);
  QApplication application(argc, argv);
  sorvenna::InstallProgramStyle();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
