// The window as a screen scaled by QT_SCALE_FACTOR shows it, measured in
// device pixels: this runner is registered once per scale.
#include <QApplication>
#include <QBackingStore>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <set>
#include <vector>

#include "dialog_templates.h"
#include "platform/black_frame.h"
#include "platform/template_dialog.h"
#include "simulated_window.h"
#include "support/modal_watch.h"
#include "ui/command_ids.h"
#include "window_fixture.h"

namespace sorvenna {
namespace {

double Scale() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

// What the window's backing store holds for the screen, one pixel per
// device pixel, once every paint asked for is done.
QImage Shown(QWidget& window) {
  QApplication::processEvents();
  QPaintDevice* const device = window.backingStore()->paintDevice();
  EXPECT_EQ(device->devType(), QInternal::Image);
  // A deep copy: a shallow one would share the store's pixels, and the view,
  // which draws into them, would find them moved on its next drawing.
  QImage shown = static_cast<QImage*>(device)->copy().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.devicePixelRatio(), Scale());
  return shown;
}

bool Dark(QRgb pixel) { return qGray(pixel) < 224; }

// One edge as the screen shows it: the lines (columns for a left or right
// edge, rows for a top or bottom one) near where the edge belongs that are
// dark along the whole edge, corners aside.
struct Edge {
  const char* name;
  bool vertical;  // a left or right edge: a column
  double at;      // where it belongs, in device pixels
};

// How many neighbouring lines within a pixel and a half of `edge.at` are
// dark from `from` to `to` (the other axis, exclusive); 0 when the edge is
// broken or missing.
int DarkLines(const QImage& shown, const Edge& edge, int from, int to) {
  int lines = 0;
  for (int line = static_cast<int>(std::floor(edge.at - 1.5)); line <= static_cast<int>(std::ceil(edge.at + 1.5));
       ++line) {
    bool whole = true;
    for (int along = from; along < to && whole; ++along) {
      whole = Dark(edge.vertical ? shown.pixel(line, along) : shown.pixel(along, line));
    }
    lines += whole ? 1 : 0;
  }
  return lines;
}

// How thick an outline is drawn: floor(scale) device pixels, our frames'
// rule, or at least one, where the style draws it.
enum class Thickness { kFloorOfScale, kAny };

// Each of the four edges of `control`, in the picture of its window, is an
// unbroken line where its rectangle says.
void ExpectWholeOutline(const QImage& shown, QWidget& control, const char* what,
                        Thickness thickness = Thickness::kFloorOfScale) {
  const double s = Scale();
  const QRectF box(QPointF(control.mapTo(control.window(), QPoint(0, 0))) * s, QSizeF(control.size()) * s);
  const int thick = static_cast<int>(std::floor(s));
  const Edge edges[] = {{"left", true, box.left()},
                        {"right", true, box.right() - 1},
                        {"top", false, box.top()},
                        {"bottom", false, box.bottom() - 1}};
  for (const Edge& edge : edges) {
    // Along the edge, with the corners' two pixels left out.
    const double first = (edge.vertical ? box.top() : box.left()) + 2;
    const double last = (edge.vertical ? box.bottom() : box.right()) - 2;
    const int lines = DarkLines(shown, edge, static_cast<int>(std::ceil(first)), static_cast<int>(std::floor(last)));
    if (thickness == Thickness::kAny) {
      EXPECT_GE(lines, 1) << what << " " << edge.name << " edge at scale " << s;
    } else {
      EXPECT_EQ(lines, thick) << what << " " << edge.name << " edge at scale " << s;
    }
  }
}

class ScaledWindowTest : public WindowTest {
 protected:
  TSequencerWindow& StartLarge() {
    TSequencerWindow& window = Start(QSize(1024, 768));
    window.resize(1040, 600);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return window;
  }
};

TEST_F(ScaledWindowTest, TheLampBoxAndTheDescriptionAreWholeOnEveryEdge) {
  TSequencerWindow& window = StartLarge();
  const QImage shown = Shown(window);
  ExpectWholeOutline(shown, *window.Controls().Find(kLampBox), "the lamp box");
  // Its scroll bars stand inside the frame, dark too: the frame need only be whole.
  ExpectWholeOutline(shown, *window.Controls().Find(kDescriptionEdit), "the description", Thickness::kAny);
  window.Command(kRunCommand);  // the lamps painted inside the box
  window.Command(kStopCommand);
  ExpectWholeOutline(Shown(window), *window.Controls().Find(kLampBox), "the lamp box with its lamps");
}

TEST_F(ScaledWindowTest, TheAboutBoxsFrameIsWholeOnEveryEdge) {
  TSequencerWindow& window = StartLarge();
  bool came = false;
  AnswerModal<TemplateDialog>(
      [&](TemplateDialog& about) {
        came = QTest::qWaitForWindowExposed(&about);
        auto* frame = dynamic_cast<BlackFrame*>(about.Items()[7]);
        ASSERT_NE(frame, nullptr);
        ExpectWholeOutline(Shown(about), *frame, "the About box's frame");
        about.reject();
      },
      [&] { window.Command(kAboutCommand); });
  EXPECT_TRUE(came);
}

// The cursor line, read where it crosses the chart above the first lane,
// as it moves over the whole run of the default method: the same width in
// device pixels at every position, one device pixel at a fractional scale.
TEST_F(SimulatedWindowTest, TheCursorKeepsItsWidthInDevicePixelsAsItMoves) {
  TSequencerWindow& window = Start();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  const double s = Scale();
  const ChartGeometry& g = window.View().Geometry();
  const QPointF client = QPointF(window.Client().mapTo(&window, QPoint(0, 0))) * s;
  const int row = static_cast<int>(std::floor(client.y() + (g.ChartRect.top + 5) * s));
  // Inverted chart background, and the inverted black of a cycle line.
  const QRgb overBackground = qRgb(127, 0, 0), overLine = qRgb(255, 255, 255);
  ClickRun();
  std::set<int> positions;
  while (RunSeconds() < 59 && Tick(550)) {
    const QImage shown = Shown(window);
    std::vector<int> columns;
    // Inside the chart's frame, whose columns are the window's white beside it.
    const double left = client.x() + (g.ChartRect.left + 1) * s, right = client.x() + (g.ChartRect.right - 1) * s;
    for (int x = static_cast<int>(std::ceil(left)); x < static_cast<int>(std::floor(right)); ++x) {
      const QRgb pixel = shown.pixel(x, row);
      if (pixel == overBackground || pixel == overLine) columns.push_back(x);
    }
    ASSERT_FALSE(columns.empty()) << "at " << static_cast<double>(RunSeconds()) << " s";
    EXPECT_EQ(static_cast<int>(columns.size()), static_cast<int>(std::floor(s)))
        << "at " << static_cast<double>(RunSeconds()) << " s, from device column " << columns.front();
    EXPECT_EQ(columns.back() - columns.front() + 1, static_cast<int>(columns.size()));
    positions.insert(columns.front());
  }
  EXPECT_GT(positions.size(), 50u);  // it did move, over most of the chart
}

}  // namespace
}  // namespace sorvenna
