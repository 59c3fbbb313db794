#pragma once

#include <QString>
#include <QStringList>

namespace sorvenna {

// Starts a program that outlives this one, in a session of its own, with the
// environment of this process and without any of the card's ports (a port
// permission survives fork and exec, and Qt's own detached start cannot drop
// it in the child). Its process id, or 0 when it could not be started at
// all; what the program then does, failing to run included, is its own to
// report.
qint64 StartDetachedWithoutPorts(const QString& program, const QStringList& arguments);

}  // namespace sorvenna
