#pragma once

#include <QString>
#include <csignal>

#include "platform/detached_program.h"

namespace sorvenna {

inline constexpr const char* kHelpFileName = "SORVENNA.HLP";
inline constexpr const char* kHelpViewerName = "sorvenna-help";
// Sent to an open viewer: show the index again, in front.
inline constexpr int kShowIndexSignal = SIGUSR1;

// Opens the help file at its index, in a program of its own.
class HelpEngine {
 public:
  virtual ~HelpEngine() = default;
  virtual void OpenIndex() = 0;
};

// The help file beside the program, or in ../share/sorvenna of an installed
// one. When neither exists the first place is named, so that the viewer
// reports the missing file.
QString FindHelpFile(const QString& programDir);
// The viewer beside the program, else the first one on the search path.
QString FindHelpViewer(const QString& programDir);

// Starts the viewer detached: it stays open after the program ends, and its
// failures are its own to report. While the viewer it started is open, F1
// brings that one back to the index instead of starting another, signalled
// through a pidfd, so that no other process that may since have been given
// its id is ever signalled. The viewer holds none of the card's ports.
class DetachedHelpEngine final : public HelpEngine {
 public:
  explicit DetachedHelpEngine(QString programDir) : programDir_(std::move(programDir)) {}
  ~DetachedHelpEngine() override;
  DetachedHelpEngine(const DetachedHelpEngine&) = delete;
  DetachedHelpEngine& operator=(const DetachedHelpEngine&) = delete;
  void OpenIndex() override;

  // The viewer started last, 0 before the first.
  qint64 ViewerPid() const { return viewer_.pid; }

 private:
  bool ViewerOpen() const;

  QString programDir_;
  DetachedProgram viewer_;
};

}  // namespace sorvenna
