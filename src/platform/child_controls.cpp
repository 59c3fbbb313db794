/*
 * Turns the rows of the control table into Qt widgets, then reads and writes them by id. The
 * constructor creates the widgets in row order, and that order matters: a group box row sets the
 * group that later check boxes join. User clicks and SetChecked both end in ReportCheckBox, so the
 * two give the same notifications. The accessors find a control's kind by casting; an unknown id
 * casts to null everywhere, so reads give empty or false and writes do nothing.
 */
#include "platform/child_controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/black_frame.h"
#include "platform/group_box.h"
#include "platform/latin1_text.h"
#include "platform/multi_line_edit.h"
#include "platform/reporting_line_edit.h"

namespace sorvenna {

namespace {

QLabel* MakeLabel(const ControlRow& row, QWidget& parent, Qt::Alignment alignment) {
  auto* label = new QLabel(FromLatin1(row.text), &parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment | Qt::AlignTop);
  // Mouse events pass through the label to whatever lies beneath it, as if it were not there.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

ChildControls::ChildControls(QWidget& parent, const std::vector<ControlRow>& rows, ControlReport report)
    : parent_(parent), report_(std::move(report)) {
  for (const ControlRow& row : rows) {
    QWidget* widget = Create(row);
    widget->setGeometry(row.x, row.y, row.w, row.h);
    widgets_.push_back(widget);
    // A row without an id is reachable only through the creation-order list. If two rows share an
    // id, the later one is found.
    if (row.id != kNoControlId) byId_[row.id] = widget;
  }
}

QWidget* ChildControls::Create(const ControlRow& row) {
  switch (row.kind) {
    case ControlKind::BlackFrame: return new BlackFrame(&parent_);
    case ControlKind::StaticText: return MakeLabel(row, parent_, Qt::AlignLeft);
    case ControlKind::CentredText: return MakeLabel(row, parent_, Qt::AlignHCenter);
    case ControlKind::PushButton: {
      auto* button = new QPushButton(FromLatin1(row.text), &parent_);
      button->setAutoDefault(false);
      // The lambda calls through `this`, so this object must still exist whenever a button can be
      // clicked.
      QObject::connect(button, &QPushButton::clicked, button,
                       [this, id = row.id] { report_(id, Notification::Clicked); });
      return button;
    }
    case ControlKind::Edit: return new ReportingLineEdit(row.id, row.limit, report_, &parent_);
    case ControlKind::MultiLineEdit: return new MultiLineEdit(row.id, row.limit, report_, &parent_);
    // Group 10 followed by boxes 11 and 12 puts both in group 10, until the next group box row
    // changes it.
    case ControlKind::GroupBox: currentGroup_ = row.id; return new GroupBox(&parent_);
    case ControlKind::AutoCheckBox: return CreateCheckBox(row);
  }
  return nullptr;
}

QWidget* ChildControls::CreateCheckBox(const ControlRow& row) {
  auto* box = new QCheckBox(&parent_);
  groupOf_[row.id] = currentGroup_;
  // `clicked` comes from the user's action but not from setChecked, which is why SetChecked has to
  // report by itself.
  QObject::connect(box, &QCheckBox::clicked, box, [this, id = row.id] { ReportCheckBox(id); });
  return box;
}

// The group box speaks first, before the box's own notification.
void ChildControls::ReportCheckBox(int id) const {
  // CreateCheckBox enters every box here, so `at` finds it; a box created before any group box
  // reports only itself.
  const int group = groupOf_.at(id);
  if (group != kNoControlId) report_(group, Notification::Clicked);
  report_(id, Notification::Clicked);
}

QWidget* ChildControls::Find(int id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

std::string ChildControls::GetText(int id) const {
  QWidget* widget = Find(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return ToLatin1(edit->text());
  if (auto* multi = dynamic_cast<MultiLineEdit*>(widget)) return multi->Text8();
  if (auto* label = qobject_cast<QLabel*>(widget)) return ToLatin1(label->text());
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return ToLatin1(button->text());
  return {};
}

void ChildControls::SetText(int id, std::string_view text) {
  QWidget* widget = Find(id);
  if (auto* edit = dynamic_cast<ReportingLineEdit*>(widget)) {
    edit->SetTextReporting(FromLatin1(text));
  } else if (auto* multi = dynamic_cast<MultiLineEdit*>(widget)) {
    multi->SetText8(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(FromLatin1(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(FromLatin1(text));
  }
}

bool ChildControls::GetModify(int id) const {
  QWidget* widget = Find(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->isModified();
  if (auto* multi = dynamic_cast<MultiLineEdit*>(widget)) return multi->Modified();
  return false;
}

void ChildControls::SetModify(int id, bool modified) {
  QWidget* widget = Find(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setModified(modified);
  if (auto* multi = dynamic_cast<MultiLineEdit*>(widget)) multi->SetModified(modified);
}

bool ChildControls::IsChecked(int id) const {
  auto* box = qobject_cast<QCheckBox*>(Find(id));
  return box != nullptr && box->isChecked();
}

void ChildControls::SetChecked(int id, bool checked) {
  auto* box = qobject_cast<QCheckBox*>(Find(id));
  if (box == nullptr) return;
  {
    // The block ends with this scope, so the box's signals work again while the report runs. The
    // report follows even if the state did not change.
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
  }
  ReportCheckBox(id);
}

}  // namespace sorvenna
