// The chart of the trend window: per channel the measured temperature (solid),
// the working SET (dashed) and the soft-start SET while ramping (dotted)
// against the local clock time, autotune periods as shaded bands, cycles
// without a reply as breaks in the lines with a red mark on the time axis.
//
// It draws straight from the bounded series, reduced to pixel columns: per
// column a stroke from the lowest to the highest value and a line through the
// columns' means, so a repaint costs what the plot's width does, for five
// minutes or a week, steady or noisy readings. While the scan runs it is
// repainted as the drawing changes, a few times a second at most, and not at
// all while hidden or minimised.
// It follows the live end until paused; the wheel zooms (around the pointer
// when paused, at the live end while following), dragging pans (and pauses),
// a double click goes back to the live end. The values under the pointer are
// shown beside it.
#pragma once

#include <QWidget>
#include <functional>

#include "QELLanguages.h"

class QTimer;

namespace qel {

class ScanTrend;
struct TrendSpan;
struct TrendFrame;

class TrendPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TrendPlot(QWidget* parent = nullptr);

  // The trend to draw, the number of channels of the model, and the texts.
  void SetSource(const ScanTrend* trend, std::function<int()> channels, const QELLanguages* texts);

  // Shows the newest `seconds` and follows the live end (0: everything).
  void ShowLast(double seconds);
  void SetFollowing(bool follow);
  bool Following() const { return following; }
  // The time range drawn now, in seconds of the series.
  std::pair<double, double> VisibleRange() const;
  // Zooms by `factor` (below 1: in) around the series time `aroundS`.
  void Zoom(double factor, double aroundS);
  // Moves the view by `seconds` (positive: later) and pauses.
  void Pan(double seconds);
  // The trend took a cycle: repaints once the drawing has moved on by about
  // a pixel column (every 0.5 s of scan time at most, every 1 s at least);
  // a held-back cycle is drawn 1 s after the cycles stop.
  void CycleAdded();

  // The plot's rectangle inside the widget (the axes' labels and the key outside it).
  QRect PlotRect() const;
  // What the pointer shows at this series time: the clock time and the values.
  QString ReadoutAt(double timeS) const;
  // Local clock time of a series time.
  QString ClockText(double timeS, bool withSeconds) const;

 signals:
  void FollowingChanged(bool following);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The steps of a repaint.
  TrendFrame BinColumns() const;
  void DrawAutotunePeriods(QPainter& p, const TrendFrame& f) const;
  void DrawGrid(QPainter& p, const TrendFrame& f) const;
  void DrawLegend(QPainter& p, const QRect& plot) const;
  void DrawReadout(QPainter& p, const QRect& plot) const;

  double TimeAtX(double x) const;
  QString Text(Txt id) const;
  int Channels() const;

  const ScanTrend* trend = nullptr;
  std::function<int()> channelCount;
  const QELLanguages* texts = nullptr;

  bool following = true;
  double widthS = 300;  // 0 while following: everything
  double rightS = 0;    // right edge while paused
  int cursorX = -1;
  bool dragging = false;
  int dragX = 0;
  double paintedLastS = 0;  // the series' newest time at the last repaint
  QTimer* settle;           // draws what CycleAdded held back once the cycles stop
};

}  // namespace qel
