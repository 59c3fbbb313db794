#pragma once

#include <QString>
#include <QTextBrowser>

namespace sorvenna {

// The help engine's window: the HTML help file, opened at its index (the
// anchor "index" when the file has one, else the top). A file that cannot be
// read is reported here, in the help engine's own window.
class HelpWindow final : public QTextBrowser {
 public:
  static constexpr const char* kIndexAnchor = "index";

  explicit HelpWindow(const QString& helpFile);

  bool Opened() const { return opened_; }

 private:
  void ShowFailure(const QString& helpFile, const QString& reason);

  bool opened_ = false;
};

}  // namespace sorvenna
