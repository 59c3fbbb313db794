#pragma once

#include <QString>

namespace sorvenna {

inline constexpr const char* kHelpFileName = "SORVENNA.HLP";
inline constexpr const char* kHelpViewerName = "sorvenna-help";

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
// failures are its own to report.
class DetachedHelpEngine final : public HelpEngine {
 public:
  explicit DetachedHelpEngine(QString programDir) : programDir_(std::move(programDir)) {}
  void OpenIndex() override;

 private:
  QString programDir_;
};

}  // namespace sorvenna
