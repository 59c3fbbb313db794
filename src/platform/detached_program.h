#pragma once

#include <QString>
#include <QStringList>

namespace sorvenna {

// A program started to outlive this one: its process id, and a pidfd that
// names that process alone, for as long as the descriptor is open, even
// after the id has been given to another process (the caller closes it).
struct DetachedProgram {
  qint64 pid = 0;
  int pidfd = -1;
};

// Starts a program that outlives this one, in a session of its own, with the
// environment of this process and without any of the card's ports (a port
// permission survives fork and exec, and Qt's own detached start cannot drop
// it in the child). Pid 0 and no pidfd when it could not be started at all;
// what the program then does, failing to run included, is its own to
// report.
DetachedProgram StartDetachedWithoutPorts(const QString& program, const QStringList& arguments);

}  // namespace sorvenna
