#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <string>
#include <string_view>

#include "platform/focus_reporting.h"

namespace sorvenna {

// The description edit: several lines, Tab types a tab, at most `limit`
// characters from the keyboard. Its 8-bit text ends lines with CR LF, as the
// old multi-line edit did, so stored descriptions keep their line breaks.
class MultiLineEdit final : public FocusReporting<QPlainTextEdit> {
 public:
  MultiLineEdit(int id, int limit, ControlReport report, QWidget* parent);

  std::string Text8() const;
  // Replaces the text (no limit applies), clears the modify flag and reports.
  void SetText8(std::string_view text);
  bool Modified() const;
  void SetModified(bool modified);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // How many characters of the limit inserting `text` in place of the
  // selection leaves over (negative when it does not fit).
  qsizetype RoomAfter(const QString& text) const;

  // The style's frame colour, read from the frame it draws at one pixel
  // per pixel; invalid until first needed and after a change of style.
  QColor FrameColour();

  int limit_;
  QColor frameColour_;
};

}  // namespace sorvenna
