// The floor for the main window's start-up: its menu bar and its 42 controls,
// from the same tables and at the same places, as the plainest Qt widgets,
// with nothing behind them: no settings, no method, no chart, no style of the
// program's own, edits left empty. Whatever the program costs above this
// window is its own; what this window costs above the window with one label
// is the price of these controls in Qt Widgets.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "control_table.h"
#include "display/chart_geometry.h"
#include "menu_table.h"
#include "platform/latin1_text.h"

namespace {

using sorvenna::FromLatin1;

QFrame* Outline(QWidget& parent) {
  auto* frame = new QFrame(&parent);
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  return frame;
}

QLabel* Label(const sorvenna::ControlRow& row, QWidget& parent, Qt::Alignment alignment) {
  auto* label = new QLabel(FromLatin1(row.text), &parent);
  label->setAlignment(alignment | Qt::AlignTop);
  return label;
}

QPlainTextEdit* MultiLine(QWidget& parent) {
  auto* edit = new QPlainTextEdit(&parent);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return edit;
}

QWidget* Control(const sorvenna::ControlRow& row, QWidget& parent) {
  using sorvenna::ControlKind;
  switch (row.kind) {
    case ControlKind::BlackFrame:
    case ControlKind::GroupBox: return Outline(parent);
    case ControlKind::StaticText: return Label(row, parent, Qt::AlignLeft);
    case ControlKind::CentredText: return Label(row, parent, Qt::AlignHCenter);
    case ControlKind::PushButton: return new QPushButton(FromLatin1(row.text), &parent);
    case ControlKind::Edit: return new QLineEdit(&parent);
    case ControlKind::MultiLineEdit: return MultiLine(parent);
    case ControlKind::AutoCheckBox: return new QCheckBox(&parent);
  }
  return nullptr;
}

void AddMenus(QMenuBar& bar) {
  for (const sorvenna::PopupRow& popup : sorvenna::MainMenu()) {
    QMenu* menu = bar.addMenu(FromLatin1(popup.title));
    for (const sorvenna::MenuItemRow& item : popup.items) {
      if (item.command == sorvenna::kSeparator) {
        menu->addSeparator();
      } else {
        menu->addAction(FromLatin1(item.text));
      }
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const auto geometry = sorvenna::ChartGeometry::FromScreen(screen.width(), screen.height());
  QMainWindow window;
  window.setWindowTitle("Controls window");
  window.menuBar()->setNativeMenuBar(false);
  AddMenus(*window.menuBar());
  auto* client = new QWidget(&window);
  for (const sorvenna::ControlRow& row :
       sorvenna::MainWindowControls({geometry.LaneBase, geometry.LaneStep, geometry.ChartRect.right})) {
    Control(row, *client)->setGeometry(row.x, row.y, row.w, row.h);
  }
  window.setCentralWidget(client);
  window.resize(400, 320);
  window.show();
  return QApplication::exec();
}
