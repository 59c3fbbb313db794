// sorvenna-help [FILE]: shows the program's help file (by default the one
// the program itself opens) at its index. It runs as a program of its own,
// so it stays open when the sequencer ends.
#include <QApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

#include "help_window.h"
#include "platform/command_line.h"
#include "platform/help_engine.h"
#include "platform/signal_pipe.h"
#include "store/exit_status.h"

namespace {

sorvenna::ProgramText Text() {
  return {QStringLiteral("sorvenna-help"),
          {QStringLiteral("[OPTION]... [FILE]")},
          QStringLiteral("Shows Sorvenna's help file FILE at its index. Without FILE it shows the help\n"
                         "installed with the program (SORVENNA.HLP beside it or in ../share/sorvenna).")};
}

}  // namespace

int main(int argc, char** argv) {
  // The program that started it asks for the index again with a signal.
  sorvenna::SignalPipe indexRequests;
  indexRequests.Catch({sorvenna::kShowIndexSignal});
  // A logout or a service manager closes the window as Esc does.
  sorvenna::SignalPipe endRequests;
  endRequests.Catch({SIGTERM, SIGINT, SIGHUP});
  sorvenna::CommandLine line(Text(), {});
  if (!line.Parse(sorvenna::ArgumentsOf(argc, argv))) return line.Finish();
  const QStringList operands = line.Operands();
  if (operands.size() > 1) {
    line.Refuse(QStringLiteral("one help file at a time, not '%1'").arg(operands.at(1)));
    return line.Finish();
  }
  // Qt's own options are not taken; its environment variables are.
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  const QString helpFile = operands.isEmpty() ? sorvenna::FindHelpFile(QApplication::applicationDirPath())
                                              : QFile::decodeName(sorvenna::BytesOf(operands.first()).c_str());
  sorvenna::HelpWindow window(helpFile);
  // The window says it to the operator; the line and the status are for a
  // script, or whoever started the viewer from a terminal.
  if (!window.Failure().isEmpty())
    std::fprintf(stderr, "sorvenna-help: %s\n", window.Failure().toLocal8Bit().constData());
  indexRequests.Listen([&window](int) { window.ShowIndex(); });
  endRequests.Listen([](int) { QApplication::quit(); });
  window.show();
  const int status = QApplication::exec();
  return window.Failure().isEmpty() ? status : sorvenna::kExitReadFailed;
}
