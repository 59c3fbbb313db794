// sorvenna-help FILE: shows the program's help file at its index. It runs as
// a program of its own, so it stays open when the sequencer ends.
#include <QApplication>
#include <QStringList>

#include "help_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  const QString helpFile = arguments.size() > 1 ? arguments.at(1) : QString();
  sorvenna::HelpWindow window(helpFile);
  window.show();
  return QApplication::exec();
}
