// The yardstick for start-up time and memory: the least a Qt Widgets program
// does to show a window, at the size the main window opens with. With
// --label it also shows one line of text, so that it loads the fonts, as
// every window with text must.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal window");
  window.resize(400, 320);
  if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
    auto* label = new QLabel("Valve 1", &window);
    label->move(10, 10);
  }
  window.show();
  return QApplication::exec();
}
