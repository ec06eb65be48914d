// A paint device that records what a cell painter draws: the colour of every
// filled rectangle and every text, so a test reads a grid cell as the user
// would see it without comparing pixels.
#pragma once

#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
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

class RecordingPaintDevice : public QPaintDevice {
 public:
  QPaintEngine* paintEngine() const override { return &engine; }
  const RecordingPaintEngine& Engine() const { return engine; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return 400;
      case PdmHeight: return 100;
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
  mutable RecordingPaintEngine engine;
};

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
