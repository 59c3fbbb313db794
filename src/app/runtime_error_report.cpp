/*
 * Reports a runtime error on standard error and, for an operator at a real display, in a message
 * box as well.
 */
#include "app/runtime_error_report.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

#include "platform/latin1_text.h"
#include "platform/message_box.h"
#include "store/settings_file.h"

namespace sorvenna {

bool HasRealDisplay() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ReportRuntimeError(const FileOutcome& error, QWidget* owner, Audience audience) {
  const std::string line = DescribeRuntimeError(error.code, error.file);
  std::fprintf(stderr, "sorvenna: %s\n", line.c_str());
  std::fflush(stderr);
  // The box blocks until it is closed, so the line is written first; without a visible screen
  // nobody could close it.
  if (audience == Audience::Operator && HasRealDisplay()) {
    QMessageBox::critical(owner, QString::fromLatin1(kProgramCaption), FromLatin1(line));
  }
}

}  // namespace sorvenna
