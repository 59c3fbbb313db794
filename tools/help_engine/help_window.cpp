#include "help_window.h"

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>

#include "bounded_file.h"
#include "icons.h"
#include "platform/icon_pixmap.h"

namespace sorvenna {

namespace {

// An anchor is a property of the characters' format and not an object of its own, so the fragments
// of the blocks are looked through until one carries the name. The names are compared with their
// case.
bool HasAnchor(const QTextDocument& document, const QString& name) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      if (fragment.fragment().charFormat().anchorNames().contains(name)) return true;
    }
  }
  return false;
}

// Pages and pictures come only from regular files of a bounded size: a
// page naming /dev/zero or a FIFO as a picture would grow the viewer
// without end or stop it for good.
class BoundedBrowser final : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

  QVariant loadResource(int type, const QUrl& name) override {
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (!url.isLocalFile()) return QTextBrowser::loadResource(type, url);
    const BoundedRead read = ReadRegularFile(url.toLocalFile());
    if (type == QTextDocument::ImageResource) return Picture(read);
    // Something, never nothing: given nothing, the document would read the
    // file itself, without a bound.
    if (!read.problem.isEmpty()) return QString(QLatin1String(""));
    if (type != QTextDocument::HtmlResource) return read.bytes;
    QStringDecoder decoder = QStringDecoder::decoderForHtml(read.bytes);
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return QString(decoder(read.bytes));
  }

 private:
  // Decoded here: a picture the document cannot decode it loads again by
  // its name, itself, which may be a FIFO by then, or another file.
  static QImage Picture(const BoundedRead& read) {
    QImage picture;
    if (read.problem.isEmpty()) picture.loadFromData(read.bytes);
    if (picture.isNull()) {
      picture = QImage(1, 1, QImage::Format_ARGB32);
      picture.fill(Qt::transparent);
    }
    return picture;
  }
};

}  // namespace

HelpWindow::HelpWindow(const QString& helpFile) : browser_(new BoundedBrowser(this)) {
  setWindowTitle(QStringLiteral("Sorvenna Help"));
  setWindowIcon(IconPixmap(ProgramIcon()));
  browser_->setOpenExternalLinks(false);
  setCentralWidget(browser_);
  resize(640, 480);
  BuildToolBar();
  BuildFindBar();
  Open(helpFile);
  browser_->setFocus();
}

QAction* HelpWindow::AddAction(const QString& text, const QList<QKeySequence>& keys, const std::function<void()>& run) {
  auto* action = new QAction(text, this);
  action->setShortcuts(keys);
  // A platform may bind no key to a standard action, and first() needs a list that is not empty.
  // With Alt+Home the tip of Home reads "Home (Alt+Home)" where keys are written that way.
  if (!keys.isEmpty())
    action->setToolTip(QStringLiteral("%1 (%2)").arg(text, keys.first().toString(QKeySequence::NativeText)));
  action->setShortcutContext(Qt::WindowShortcut);
  connect(action, &QAction::triggered, this, run);
  // Attached to the window as well, so that the keys also work for actions that stand on no bar,
  // such as Find Next and Close.
  addAction(action);
  return action;
}

// The keys of a web browser: Alt+Left and Alt+Right (with the desktop's own
// Back and Forward keys), Alt+Home, Ctrl+F, F3 and Shift+F3; Esc and Ctrl+W
// close.
void HelpWindow::BuildToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Navigation"));
  bar->setMovable(false);
  bar->setFloatable(false);
  // A right click would otherwise go on to the main window, whose own menu can hide the bars.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  QAction* back = AddAction(QStringLiteral("Back"), QKeySequence::keyBindings(QKeySequence::Back), [this] {
    browser_->backward();
    ScrollToPlace();
  });
  QAction* forward = AddAction(QStringLiteral("Forward"), QKeySequence::keyBindings(QKeySequence::Forward), [this] {
    browser_->forward();
    ScrollToPlace();
  });
  // Both start disabled, as there is no history yet; from then on the browser's two signals switch
  // them.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
  bar->addAction(back);
  bar->addAction(forward);
  // The lambda reads index_ when it is triggered, because Open sets it only after this bar is
  // built.
  bar->addAction(AddAction(QStringLiteral("Home"), {QKeySequence(Qt::ALT | Qt::Key_Home)},
                           [this] { browser_->setSource(index_); }));
  bar->addAction(
      AddAction(QStringLiteral("Find"), QKeySequence::keyBindings(QKeySequence::Find), [this] { OpenFindBar(); }));
  AddAction(QStringLiteral("Find Next"), QKeySequence::keyBindings(QKeySequence::FindNext), [this] { FindNext(); });
  AddAction(QStringLiteral("Find Previous"), QKeySequence::keyBindings(QKeySequence::FindPrevious),
            [this] { FindNext(true); });
  AddAction(QStringLiteral("Close"), {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)},
            [this] { CloseFindBarOrWindow(); });
}

// QTextBrowser puts a page it goes back or forward to at the scroll
// position it had, which is short of the place when the page was still
// being laid out then; every place in the help is an anchor.
void HelpWindow::ScrollToPlace() {
  // The browser has already moved, so source() names the place arrived at. Without a fragment the
  // restored scroll position stands.
  const QString place = browser_->source().fragment();
  if (!place.isEmpty()) browser_->scrollToAnchor(place);
}

void HelpWindow::BuildFindBar() {
  findBar_ = new QToolBar(QStringLiteral("Find"), this);
  findBar_->setMovable(false);
  findBar_->setFloatable(false);
  findBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  findBar_->addWidget(new QLabel(QStringLiteral("Find: "), findBar_));
  findText_ = new QLineEdit(findBar_);
  findText_->setClearButtonEnabled(true);
  findText_->setMaximumWidth(260);
  findBar_->addWidget(findText_);
  findBar_->addAction(QStringLiteral("Next"), this, [this] { FindNext(); });
  findBar_->addAction(QStringLiteral("Previous"), this, [this] { FindNext(true); });
  findStatus_ = new QLabel(findBar_);
  // Keeps room for the message while the label is empty, so that the bar's layout does not shift
  // when a search fails.
  findStatus_->setMinimumWidth(findStatus_->fontMetrics().horizontalAdvance(QStringLiteral("  Not found  ")));
  findBar_->addWidget(findStatus_);
  connect(findText_, &QLineEdit::returnPressed, this, [this] { FindNext(); });
  // Typing searches from where the page's cursor stood, as browsers do.
  connect(findText_, &QLineEdit::textEdited, this, [this] {
    const QTextCursor kept = browser_->textCursor();
    QTextCursor from = kept;
    // A forward search starts behind a selection, so the selection is dropped and its start kept.
    // With "no" found in "note", typing a "t" then finds "not" at the same spot and does not skip
    // to a later one. When nothing matches, the old selection is put back.
    from.setPosition(kept.selectionStart());
    browser_->setTextCursor(from);
    if (!FindNext()) browser_->setTextCursor(kept);
  });
  addToolBar(Qt::BottomToolBarArea, findBar_);
  findBar_->hide();
}

void HelpWindow::Open(const QString& helpFile) {
  const QFileInfo info(helpFile);
  if (const QString problem = ReadRegularFile(helpFile).problem; !problem.isEmpty()) {
    ShowFailure(helpFile, problem);
    return;
  }
  const QUrl source = QUrl::fromLocalFile(info.absoluteFilePath());
  browser_->setSource(source, QTextDocument::HtmlResource);
  opened_ = true;
  index_ = source;
  if (HasAnchor(*browser_->document(), QString::fromLatin1(kIndexAnchor))) {
    index_.setFragment(QString::fromLatin1(kIndexAnchor));
    // The history starts at the index, not at the top it was read at.
    browser_->setSource(index_);
    browser_->clearHistory();
  }
}

void HelpWindow::ShowFailure(const QString& helpFile, const QString& reason) {
  // The full path, so that a relative name or the wrong install is plain.
  const QString path = helpFile.isEmpty() ? QStringLiteral("(no file named)") : QFileInfo(helpFile).absoluteFilePath();
  setWindowTitle(QStringLiteral("Sorvenna Help - file not opened"));
  browser_->setPlainText(QStringLiteral("The help file\n\n    %1\n\ncannot be opened: %2.").arg(path, reason));
  failure_ = QStringLiteral("cannot open the help file %1: %2").arg(path, reason);
}

void HelpWindow::ShowIndex() {
  if (opened_) browser_->setSource(index_);
  // show() alone would leave a minimized window minimized.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void HelpWindow::OpenFindBar() {
  findBar_->show();
  findText_->setFocus();
  findText_->selectAll();
}

// isVisible() is also false while the window itself is not shown.
bool HelpWindow::FindBarShown() const { return findBar_->isVisible(); }

bool HelpWindow::FindNext(bool backwards) {
  const QString text = findText_->text();
  // With nothing to look for, F3 leads to the find bar.
  if (text.isEmpty()) {
    OpenFindBar();
    return false;
  }
  const QTextDocument::FindFlags flags = backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  bool found = browser_->find(text, flags);
  if (!found) {
    // Around the end, as a browser's find goes on from the other end.
    const QTextCursor before = browser_->textCursor();
    // Behind the last match a forward search fails, starts again at the top and finds the first
    // one; a lone match is thus found again. If this fails too, the cursor goes back to where it
    // stood.
    browser_->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
    found = browser_->find(text, flags);
    if (!found) browser_->setTextCursor(before);
  }
  findStatus_->setText(found ? QString() : QStringLiteral("  Not found"));
  return found;
}

void HelpWindow::CloseFindBarOrWindow() {
  // With the find bar open, the first Esc hides it and the second closes the window.
  if (findBar_->isVisible()) {
    findBar_->hide();
    browser_->setFocus();
    return;
  }
  close();
}

}  // namespace sorvenna
