#pragma once

// Running a built program the way its tests need it: off any screen, in a
// directory of the test's own, and waited on until its ending signals are
// caught so that a signal sent is one the program handles.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sorvenna {

// Sets the program up to start on the offscreen platform in `workDir`,
// which also holds its card locks.
void PrepareOffscreen(QProcess& program, const QString& workDir);

// True once the process catches the signal, read from its status in /proc.
bool CatchesSignal(qint64 pid, int signal);

// Waits up to 30 s for the running program to catch the signal; true when it does.
bool WaitUntilCatches(const QProcess& program, int signal);

// The lines the program itself writes to standard error (the window
// library may add its own).
QStringList ProgramLines(const QByteArray& standardError);

}  // namespace sorvenna
