#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolBar;

namespace sorvenna {

// The help engine's window: the HTML help file, opened at its index (the
// anchor "index" when the file has one, else the top), with a browser's
// Back, Forward, Home and Find and its keys. A file that cannot be read is
// reported here, named with its full path. Pages and pictures are read only
// from regular files of at most kLargestHelpResource bytes.
class HelpWindow final : public QMainWindow {
 public:
  static constexpr const char* kIndexAnchor = "index";

  explicit HelpWindow(const QString& helpFile);

  bool Opened() const { return opened_; }
  // Why the file is not shown, a line for standard error; empty when it is.
  const QString& Failure() const { return failure_; }
  QTextBrowser& Browser() const { return *browser_; }

  // The index again, the window raised in front: what F1 in the program
  // asks of a viewer that is already open.
  void ShowIndex();

  // The find bar at the bottom: opened with its text selected, and a search
  // from the cursor onwards (or back), around the end; false when the text
  // is nowhere in the page.
  void OpenFindBar();
  bool FindNext(bool backwards = false);
  bool FindBarShown() const;

 private:
  QAction* AddAction(const QString& text, const QList<QKeySequence>& keys, const std::function<void()>& run);
  void BuildToolBar();
  void BuildFindBar();
  void Open(const QString& helpFile);
  void ShowFailure(const QString& helpFile, const QString& reason);
  void CloseFindBarOrWindow();
  void ScrollToPlace();

  QTextBrowser* browser_;
  QToolBar* findBar_ = nullptr;
  QLineEdit* findText_ = nullptr;
  QLabel* findStatus_ = nullptr;
  QUrl index_;
  bool opened_ = false;
  QString failure_;
};

}  // namespace sorvenna
