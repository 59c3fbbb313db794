// A style plugin of an ordinary user's making: loaded into a process, it
// leaves a mark in the file SORVENNA_TEST_MARKER names, so a test can tell
// whether a process took code from QT_PLUGIN_PATH.
#include <QCommonStyle>
#include <QStylePlugin>
#include <cstdio>
#include <cstdlib>

namespace {

const bool marked = [] {
  if (const char* path = std::getenv("SORVENNA_TEST_MARKER")) {
    if (std::FILE* file = std::fopen(path, "w")) std::fclose(file);
  }
  return true;
}();

}  // namespace

class MarkerStylePlugin : public QStylePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QStyleFactoryInterface_iid FILE "marker_style.json")

 public:
  QStyle* create(const QString& key) override {
    return marked && key.compare("markerstyle", Qt::CaseInsensitive) == 0 ? new QCommonStyle : nullptr;
  }
};

#include "marker_style.moc"
