// A paint device that records what a cell painter draws: the colour of every
// filled rectangle and every text, so a test reads a grid cell as the user
// would see it without comparing pixels.
#pragma once

#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSize>
#include <QStringList>

namespace qel::test {

class RecordingPaintEngine : public QPaintEngine {
 public:
  RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  QStringList Texts;
  QList<QColor> Fills;

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyBrush) brush = state.brush();
  }
  void drawRects(const QRect* rects, int count) override { RecordFills(count); (void)rects; }
  void drawRects(const QRectF* rects, int count) override { RecordFills(count); (void)rects; }
  void drawTextItem(const QPointF&, const QTextItem& item) override { Texts << item.text(); }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  Type type() const override { return QPaintEngine::User; }

 private:
  void RecordFills(int count) {
    if (brush.style() == Qt::NoBrush) return;
    for (int i = 0; i < count; ++i) Fills << brush.color();
  }
  QBrush brush;
};

// A paint device of a given size that hands every paint to a recording
// engine `E`, whose record the test then reads.
template <class E>
class PaintEngineDevice : public QPaintDevice {
 public:
  explicit PaintEngineDevice(QSize size = {400, 100}) : size(size) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  const E& Engine() const { return engine; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size.width();
      case PdmHeight: return size.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
      default: return 1;
    }
  }

 private:
  QSize size;
  mutable E engine;
};
using RecordingPaintDevice = PaintEngineDevice<RecordingPaintEngine>;

// One painted cell: its text and its fill (invalid when nothing was filled).
struct PaintedCell {
  QString Text;
  QColor Fill;
  bool operator==(const PaintedCell& o) const { return Text == o.Text && Fill == o.Fill; }
};

template <typename PaintFn>
PaintedCell PaintCell(PaintFn paint) {
  RecordingPaintDevice device;
  {
    QPainter painter(&device);
    paint(painter, QRect(0, 0, 60, 20));
  }
  const auto& e = device.Engine();
  return {e.Texts.join(QString()), e.Fills.isEmpty() ? QColor() : e.Fills.last()};
}

}  // namespace qel::test
