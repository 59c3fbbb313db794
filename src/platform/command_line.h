#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <string>

namespace sorvenna {

// What one program says about its command line: its name, the usage lines
// (without "Usage: ") and the text between them and the options. The manual
// pages are made from this help (help2man), which documents the rest.
struct ProgramText {
  QString name;
  QStringList usage;
  QString summary;
};

// A program's command line read by QCommandLineParser from one table of
// options: "--opt=value" and "--opt value", options in any position, "--"
// ending them. --help and --version are added to every table and win over
// everything else on the line; no option without a value takes one. Works before any QCoreApplication exists.
class CommandLine {
 public:
  CommandLine(ProgramText text, QList<QCommandLineOption> options);

  // arguments[0] is the program's name and is not looked at. False when the
  // program ends here: print Message() (to standard output when ExitStatus()
  // is 0, else to standard error) and end with ExitStatus().
  bool Parse(const QStringList& arguments);
  // For the program's own checks of what was parsed: always false, with the
  // problem, the usage and status 2 as the outcome.
  bool Refuse(const QString& problem);

  bool IsSet(const QString& name) const { return parser_.isSet(name); }
  QString Value(const QString& name) const { return parser_.value(name); }
  QStringList Values(const QString& name) const { return parser_.values(name); }
  QStringList Operands() const { return parser_.positionalArguments(); }

  int ExitStatus() const { return exitStatus_; }
  const QString& Message() const { return message_; }
  QString HelpText() const;

  // Prints Message() where it belongs and returns ExitStatus(), or
  // kExitOutputFailed where standard output could not take it.
  int Finish() const;

 private:
  QString UsageText() const;
  // The first option of the table that takes no value given one
  // ("--help=1"), spelled; empty when there is none.
  QString FlagGivenAValue(const QStringList& arguments) const;

  ProgramText text_;
  QList<QCommandLineOption> options_;
  QCommandLineParser parser_;
  int exitStatus_ = 0;
  QString message_;
};

// argv as QStrings, each byte one character (Latin-1), so that file names
// in any encoding come back byte for byte through BytesOf; option names and
// numbers are ASCII either way.
QStringList ArgumentsOf(int argc, const char* const* argv);
std::string BytesOf(const QString& argument);

}  // namespace sorvenna
