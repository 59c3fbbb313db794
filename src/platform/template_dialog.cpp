/*
 * Builds a fixed-size modal dialog from template rows and routes what its items report. The
 * constructor creates the widgets in template order, then sets the size, the position and the
 * first focus. Buttons and drop-down lists report through one method, which acts on OK and Cancel
 * clicks before passing the notification on. Edits send no notifications; their text is read and
 * set by id.
 */
#include "platform/template_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/black_frame.h"
#include "platform/drop_down_list.h"
#include "platform/icon_pixmap.h"
#include "platform/latin1_text.h"

namespace sorvenna {

namespace {

bool TakesFocus(DialogItemKind kind) {
  return kind == DialogItemKind::DefaultButton || kind == DialogItemKind::PushButton || kind == DialogItemKind::Edit ||
         kind == DialogItemKind::DropDownList;
}

}  // namespace

TemplateDialog::TemplateDialog(const DialogTemplate& layout, QWidget* parent)
    : QDialog(parent), units_(DialogUnits::OfFont(QApplication::font())), ok_([this] { done(kOk); }) {
  setWindowTitle(FromLatin1(layout.caption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QWidget* firstFocus = nullptr;
  for (const DialogItemRow& row : layout.items) {
    QWidget* item = Create(row);
    items_.push_back(item);
    // Items without an id can be reached only through Items(). If an id occurs twice, the later
    // widget is the one found by it.
    if (row.id != kNoControlId) byId_[row.id] = item;
    if (firstFocus == nullptr && TakesFocus(row.kind)) firstFocus = item;
  }
  setFixedSize(units_.ToPixelsX(layout.w), units_.ToPixelsY(layout.h));
  PlaceOver(parent, layout);
  if (firstFocus != nullptr) firstFocus->setFocus(Qt::OtherFocusReason);
}

void TemplateDialog::PlaceOver(QWidget* parent, const DialogTemplate& layout) {
  if (parent == nullptr) return;
  QWidget* client = parent->window();
  // The template's x and y count from the top left of the parent's window, so they are mapped to
  // screen coordinates here.
  move(client->mapToGlobal(QPoint(units_.ToPixelsX(layout.x), units_.ToPixelsY(layout.y))));
}

QWidget* TemplateDialog::Create(const DialogItemRow& row) {
  QWidget* item = nullptr;
  switch (row.kind) {
    case DialogItemKind::StaticText: {
      auto* label = new QLabel(FromLatin1(row.text), this);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      item = label;
      break;
    }
    case DialogItemKind::Icon: {
      auto* icon = new QLabel(this);
      const QPixmap pixmap = IconPixmap(IconByName(row.text));
      icon->setPixmap(pixmap);
      item = icon;
      // An icon item shows the icon at its own size, whatever the template says.
      item->setGeometry(units_.ToPixelsX(row.x), units_.ToPixelsY(row.y), pixmap.width(), pixmap.height());
      return item;
    }
    case DialogItemKind::DefaultButton:
    case DialogItemKind::PushButton: {
      auto* button = new QPushButton(FromLatin1(row.text), this);
      // Enter on a focused button presses that button, as Space does; Enter
      // elsewhere presses the default one (OK).
      button->setAutoDefault(true);
      button->setDefault(row.kind == DialogItemKind::DefaultButton);
      // The id is captured by value because row is a reference that the button outlives.
      connect(button, &QPushButton::clicked, this, [this, id = row.id] { Report(id, Notification::Clicked); });
      item = button;
      break;
    }
    case DialogItemKind::BlackFrame: item = new BlackFrame(this); break;
    case DialogItemKind::Edit: {
      auto* edit = new QLineEdit(this);
      edit->setMaxLength(row.limit);
      item = edit;
      break;
    }
    case DialogItemKind::DropDownList: {
      auto* list = new DropDownList(
          row.id, [this](int id, Notification code) { Report(id, code); }, this);
      const QRect area = units_.ToPixels(row.x, row.y, row.w, row.h);
      // The row's height is not used: the closed list takes the height its style asks for.
      list->setGeometry(area.x(), area.y(), area.width(), list->sizeHint().height());
      return list;
    }
  }
  // Only the kinds that broke out of the switch get here; the icon and the drop-down list have set
  // their own geometry and returned.
  item->setGeometry(units_.ToPixels(row.x, row.y, row.w, row.h));
  return item;
}

void TemplateDialog::Report(int id, Notification code) {
  if (id == kOk && code == Notification::Clicked) {
    ok_();
  } else if (id == kCancel && code == Notification::Clicked) {
    done(kCancel);
  }
  // Runs for OK and Cancel too, when done may already have hidden the dialog and set its result.
  if (itemReport_) itemReport_(id, code);
}

QWidget* TemplateDialog::Item(int id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

QString TemplateDialog::ItemText(int id) const {
  QWidget* item = Item(id);
  // qobject_cast gives null for null, so an unknown id falls through to the empty text.
  if (auto* edit = qobject_cast<QLineEdit*>(item)) return edit->text();
  if (auto* label = qobject_cast<QLabel*>(item)) return label->text();
  return {};
}

void TemplateDialog::SetItemText(int id, const QString& text) {
  QWidget* item = Item(id);
  // Qt cuts the text to the edit's maximum length, which is the row's limit.
  if (auto* edit = qobject_cast<QLineEdit*>(item)) edit->setText(text);
  if (auto* label = qobject_cast<QLabel*>(item)) label->setText(text);
}

// Esc ends a QDialog with 0 and EndWith can pass any number; whatever is not 1 becomes 2 here.
int TemplateDialog::Run() { return exec() == kOk ? kOk : kCancel; }

}  // namespace sorvenna
