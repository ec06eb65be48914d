#include "TrendPlot.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>

#include "ScanTrend.h"

namespace qel {

namespace {

constexpr double kMinWidthS = 10;
constexpr double kMaxWidthS = 10.0 * 365 * 86400;
constexpr double kMinRepaintS = 0.5;  // of scan time between repaints while cycles arrive
constexpr double kMaxRepaintS = 1.0;
constexpr int kLeftMargin = 56;
constexpr int kRightMargin = 14;
constexpr int kTopMargin = 30;
constexpr int kBottomMargin = 30;

const std::array<QColor, kTrendChannels> kChannelColours = {QColor(200, 30, 30), QColor(20, 80, 200),
                                                            QColor(0, 130, 60), QColor(140, 60, 170)};
constexpr std::array<Txt, kTrendChannels> kChannelCaptions = {
    Txt::l_hvrchannel1titlecaption, Txt::l_hvrchannel2titlecaption, Txt::l_hvrchannel3titlecaption,
    Txt::l_hvrchannel4titlecaption};
constexpr std::array<TrendValue, kTrendValues> kValues = {TrendValue::Measured, TrendValue::Set,
                                                          TrendValue::SoftStartSet};
constexpr std::array<Txt, kTrendValues> kValueCaptions = {Txt::trend_measuredcaption, Txt::trend_setcaption,
                                                          Txt::trend_softstartsetcaption};
const QColor kNoReplyColour(230, 0, 0);

// The spread of a column's values: the channel's colour, lighter.
QColor EnvelopeColour(int channel) {
  const QColor c = kChannelColours[channel - 1];
  const auto lighter = [](int v) { return v + (255 - v) * 11 / 20; };
  return QColor(lighter(c.red()), lighter(c.green()), lighter(c.blue()));
}

QPen PenOf(int channel, TrendValue v) {
  QPen pen(kChannelColours[channel - 1]);
  pen.setCapStyle(Qt::FlatCap);
  switch (v) {
    case TrendValue::Measured:
      pen.setWidthF(2.0);
      break;
    case TrendValue::Set:
      pen.setWidth(1);
      pen.setStyle(Qt::DashLine);
      break;
    case TrendValue::SoftStartSet:
      pen.setWidth(1);
      pen.setStyle(Qt::DotLine);
      break;
  }
  return pen;
}

// 1, 2 or 5 times a power of ten, at least `raw`.
double NiceStep(double raw) {
  if (!(raw > 0)) return 1;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw) return m * p;
  return 10 * p;
}

// A clock-friendly step of at least `raw` seconds.
double TimeStep(double raw) {
  static constexpr double kSteps[] = {1,    2,    5,     10,    15,    30,    60,     120,    300,   600,
                                      900,  1800, 3600,  7200,  10800, 21600, 43200,  86400, 172800, 604800};
  for (double s : kSteps)
    if (s >= raw) return s;
  return NiceStep(raw / 86400) * 86400;
}

QString Number(float v) { return QString::number(static_cast<double>(v), 'f', std::fabs(v - std::round(v)) < 1e-4f ? 0 : 1); }

}  // namespace

TrendPlot::TrendPlot(QWidget* parent) : QWidget(parent), settle(new QTimer(this)) {
  setMouseTracking(true);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted
  setMinimumSize(320, 200);
  settle->setSingleShot(true);
  settle->setInterval(1000);
  connect(settle, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TrendPlot::SetSource(const ScanTrend* source, std::function<int()> channels, const QELLanguages* table) {
  trend = source;
  channelCount = std::move(channels);
  texts = table;
  update();
}

QString TrendPlot::Text(Txt id) const {
  return QString::fromStdString(texts ? texts->Text(id) : std::string(DefaultText(id)));
}

int TrendPlot::Channels() const { return std::clamp(channelCount ? channelCount() : 1, 1, kTrendChannels); }

void TrendPlot::ShowLast(double seconds) {
  widthS = seconds;
  SetFollowing(true);
  update();
}

void TrendPlot::SetFollowing(bool follow) {
  if (follow == following) return;
  if (!follow) {
    const auto [left, right] = VisibleRange();
    rightS = right;
    widthS = right - left;
  }
  following = follow;
  update();
  emit FollowingChanged(following);
}

std::pair<double, double> TrendPlot::VisibleRange() const {
  const double first = trend ? trend->Series().FirstS() : 0.0;
  const double last = trend ? trend->Series().LastS() : 0.0;
  if (!following) return {rightS - widthS, rightS};
  if (widthS <= 0) return {first, std::max(last, first + kMinWidthS * 6)};
  // Until the series fills the span, it grows from the left edge.
  if (last - first < widthS) return {first, first + widthS};
  return {last - widthS, last};
}

void TrendPlot::Zoom(double factor, double aroundS) {
  const auto [left, right] = VisibleRange();
  const double width = std::clamp((right - left) * factor, kMinWidthS, kMaxWidthS);
  if (following) {
    widthS = width;  // the live end stays where it is
  } else {
    const double share = right > left ? (aroundS - left) / (right - left) : 1.0;
    const double newLeft = aroundS - share * width;
    rightS = newLeft + width;
    widthS = width;
  }
  update();
}

void TrendPlot::Pan(double seconds) {
  SetFollowing(false);
  rightS += seconds;
  update();
}

void TrendPlot::CycleAdded() {
  // Shown again or restored, the window is painted whole anyway.
  if (!trend || !isVisible() || window()->isMinimized()) return;
  const auto [left, right] = VisibleRange();
  // Paused on a stretch that ended before the newest cycles: nothing changes.
  if (!following && paintedLastS > right) return;
  const double sincePaintS = trend->Series().LastS() - paintedLastS;
  const double columnS = (right - left) / std::max(1, PlotRect().width());
  if (sincePaintS < 0 || sincePaintS >= std::clamp(columnS, kMinRepaintS, kMaxRepaintS)) {
    settle->stop();
    update();
  } else {
    settle->start();
  }
}

QRect TrendPlot::PlotRect() const {
  return rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

double TrendPlot::TimeAtX(double x) const {
  const QRect plot = PlotRect();
  const auto [left, right] = VisibleRange();
  return left + (x - plot.left()) / std::max(1, plot.width()) * (right - left);
}

QString TrendPlot::ClockText(double timeS, bool withSeconds) const {
  const int64_t ms = (trend ? trend->WallAtZeroMs() : 0) + static_cast<int64_t>(std::llround(timeS * 1000.0));
  return QDateTime::fromMSecsSinceEpoch(ms).toString(withSeconds ? QStringLiteral("HH:mm:ss")
                                                                  : QStringLiteral("HH:mm"));
}

QString TrendPlot::ReadoutAt(double timeS) const {
  if (!trend) return {};
  const TrendSpan* span = trend->Series().Nearest(timeS);
  if (!span) return {};
  QString text = ClockText((span->StartS + span->EndS) / 2, true);
  if (span->IsGap()) return text + QStringLiteral("  ") + Text(Txt::trend_noreplycaption);
  for (int ch = 1; ch <= Channels(); ++ch) {
    text += QLatin1Char('\n') + Text(kChannelCaptions[ch - 1]) + QStringLiteral(": ");
    QStringList parts;
    for (int v = 0; v < kTrendValues; ++v) {
      const TrendRange& r = span->Of(ch, kValues[v]);
      if (r.Empty()) {
        if (kValues[v] == TrendValue::Measured) parts << Text(kValueCaptions[v]) + QStringLiteral(" ---");
        continue;
      }
      const QString value = r.Min == r.Max ? Number(r.Min) : Number(r.Min) + QStringLiteral("..") + Number(r.Max);
      parts << Text(kValueCaptions[v]) + QLatin1Char(' ') + value;
    }
    if (span->Autotune[ch - 1] > 0)
      parts << Text(Txt::trend_autotunecaption) + QLatin1Char(' ') + QString::number(span->Autotune[ch - 1]);
    text += parts.join(QStringLiteral(", "));
  }
  return text;
}

// One pixel column of one line: the lowest and highest value in it, and the
// sum and count of its spans' middles for the column's mean; Break when a
// span in it lacks the value (the line is not joined across).
struct TrendColumn {
  float Min = 0, Max = 0;
  double Sum = 0;
  uint32_t Count = 0;
  bool Break = false;
  bool Data() const { return Count > 0; }
  double Mean() const { return Sum / Count; }
};

// What one repaint draws: the plot's rectangle and time range, the series
// reduced to pixel columns -1..Width (the outer two carry the lines in from
// the edges) per line, and the value scale.
struct TrendFrame {
  QRect Plot;
  double Left = 0, Right = 0, Span = 1;
  int Width = 0, Cols = 0, Channels = 1;
  std::vector<TrendColumn> Columns;  // Cols per line, lines by channel then value
  std::vector<uint8_t> Failed;       // per column: a cycle without a reply in it
  TrendRange Values;                 // over every drawn value
  double YLow = 0, YHigh = 100;

  const TrendColumn* Line(int channel, int value) const {
    return &Columns[static_cast<size_t>(((channel - 1) * kTrendValues + value) * Cols)];
  }
  double XOfTime(double t) const { return Plot.left() + (t - Left) / Span * Width; }
  double XOfColumn(int c) const { return Plot.left() + (c - 1) + 0.5; }
  double YOf(double v) const { return Plot.bottom() - (v - YLow) / (YHigh - YLow) * Plot.height(); }
};

namespace {

// A little room above and below the values drawn; at least 2 degrees high.
void ScaleValues(TrendFrame& f) {
  f.YLow = f.Values.Empty() ? 0 : f.Values.Min;
  f.YHigh = f.Values.Empty() ? 100 : f.Values.Max;
  if (f.YHigh - f.YLow < 2) {
    f.YLow -= 1;
    f.YHigh += 1;
  }
  const double pad = (f.YHigh - f.YLow) * 0.06;
  f.YLow -= pad;
  f.YHigh += pad;
}

// Cycles without a reply: red marks on the time axis.
void DrawNoReplyMarks(QPainter& p, const TrendFrame& f) {
  std::vector<QLineF> marks;
  for (int c = 1; c <= f.Width; ++c)
    if (f.Failed[static_cast<size_t>(c)])
      marks.emplace_back(f.XOfColumn(c), f.Plot.bottom() - 6, f.XOfColumn(c), f.Plot.bottom());
  p.setPen(QPen(kNoReplyColour, 1));
  p.drawLines(marks.data(), static_cast<int>(marks.size()));
}

// Per line a stroke from the lowest to the highest value of every pixel
// column, in a lighter shade (a single cycle's spike stays in sight at any
// zoom), and over it one polyline through the columns' means, broken where a
// value was missing. Neither is antialiased: both are whole pixel columns,
// so the cost follows the plot's width, not the number of cycles or their noise.
// A line twice as thick is drawn as one-pixel polylines side by side and one
// below: a wide pen would go through the general stroker and filler, several
// times the cost of the whole rest of the chart on a noisy signal.
void DrawLines(QPainter& p, const TrendFrame& f) {
  p.save();
  p.setClipRect(f.Plot.adjusted(1, 1, 0, 0));
  std::vector<QLineF> strokes;
  QPolygonF run;
  bool thick = false;
  const auto flush = [&] {
    if (run.size() == 1) run << run.front() + QPointF(1, 0);  // a lone column is still seen
    if (!run.isEmpty()) p.drawPolyline(run);
    if (thick && !run.isEmpty()) {
      for (const QPointF step : {QPointF(1, 0), QPointF(-1, 1)}) {
        run.translate(step);
        p.drawPolyline(run);
      }
    }
    run.clear();
  };
  for (int ch = f.Channels; ch >= 1; --ch) {
    for (int v = kTrendValues - 1; v >= 0; --v) {
      const TrendColumn* line = f.Line(ch, v);
      strokes.clear();
      for (int c = 0; c < f.Cols; ++c) {
        const TrendColumn& col = line[c];
        if (col.Data() && col.Max > col.Min)
          strokes.emplace_back(f.XOfColumn(c), f.YOf(col.Min) + 0.5, f.XOfColumn(c), f.YOf(col.Max) - 0.5);
      }
      p.setPen(QPen(EnvelopeColour(ch), 1));
      p.drawLines(strokes.data(), static_cast<int>(strokes.size()));

      QPen pen = PenOf(ch, kValues[v]);
      thick = pen.widthF() > 1;
      if (thick) pen.setWidth(1);
      p.setPen(pen);
      for (int c = 0; c < f.Cols; ++c) {
        const TrendColumn& col = line[c];
        const bool brk = col.Break || f.Failed[static_cast<size_t>(c)];
        if (brk) flush();
        if (!col.Data()) continue;
        run << QPointF(f.XOfColumn(c), f.YOf(col.Mean()));
        if (brk) flush();  // the column's own gap may lie on either side of its value
      }
      flush();
    }
  }
  p.restore();
}

}  // namespace

void TrendPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  paintedLastS = trend ? trend->Series().LastS() : 0.0;
  TrendFrame f = BinColumns();
  if (f.Width < 10 || f.Plot.height() < 10) return;
  ScaleValues(f);
  DrawAutotunePeriods(p, f);
  DrawGrid(p, f);
  DrawNoReplyMarks(p, f);
  DrawLines(p, f);
  DrawLegend(p, f.Plot);
  DrawReadout(p, f.Plot);
}

// The visible spans, each into the pixel column of its middle.
TrendFrame TrendPlot::BinColumns() const {
  TrendFrame f;
  f.Plot = PlotRect();
  std::tie(f.Left, f.Right) = VisibleRange();
  f.Span = std::max(f.Right - f.Left, 1e-3);
  f.Width = f.Plot.width();
  f.Channels = Channels();
  if (f.Width < 10 || f.Plot.height() < 10 || !trend) return f;
  f.Cols = f.Width + 2;
  f.Columns.resize(static_cast<size_t>(f.Channels * kTrendValues * f.Cols));
  f.Failed.assign(static_cast<size_t>(f.Cols), 0);
  const double columnsPerS = f.Width / f.Span;
  trend->Series().Visit(f.Left, f.Right, [&](const TrendSpan& s) {
    const int c =
        std::clamp(static_cast<int>(std::floor(((s.StartS + s.EndS) / 2 - f.Left) * columnsPerS)), -1, f.Width) + 1;
    if (s.Failed > 0) f.Failed[static_cast<size_t>(c)] = 1;
    for (int ch = 1; ch <= f.Channels; ++ch) {
      for (int v = 0; v < kTrendValues; ++v) {
        TrendColumn& col = f.Columns[static_cast<size_t>(((ch - 1) * kTrendValues + v) * f.Cols + c)];
        const TrendRange& r = s.Of(ch, kValues[v]);
        if (r.Empty()) {
          col.Break = true;
          continue;
        }
        f.Values.Take(r);
        if (!col.Data()) {
          col.Min = r.Min;
          col.Max = r.Max;
        } else {
          col.Min = std::min(col.Min, r.Min);
          col.Max = std::max(col.Max, r.Max);
        }
        col.Sum += (static_cast<double>(r.Min) + r.Max) / 2;
        ++col.Count;
      }
    }
  });
  return f;
}

// Autotune periods as shaded bands, behind everything.
void TrendPlot::DrawAutotunePeriods(QPainter& p, const TrendFrame& f) const {
  if (!trend) return;
  const QFontMetrics fm(font());
  for (const AutotunePeriod& a : trend->Series().AutotunePeriods()) {
    if (a.Channel > f.Channels || a.EndS < f.Left || a.StartS > f.Right) continue;
    const double x0 = std::max<double>(f.Plot.left(), f.XOfTime(a.StartS));
    const double x1 = std::min<double>(f.Plot.right(), std::max(f.XOfTime(a.EndS), x0 + 2));
    QColor band = kChannelColours[a.Channel - 1];
    band.setAlpha(38);
    p.fillRect(QRectF(x0, f.Plot.top(), x1 - x0, f.Plot.height()), band);
    p.setPen(kChannelColours[a.Channel - 1]);
    p.drawText(QPointF(x0 + 3, f.Plot.top() + fm.ascent() + 2 + (a.Channel - 1) * fm.height()),
               Text(Txt::trend_autotunecaption) + QLatin1Char(' ') + QString::number(a.Channel));
  }
}

// Grid lines on round values and on whole clock steps of local time, the
// frame, and their labels.
void TrendPlot::DrawGrid(QPainter& p, const TrendFrame& f) const {
  const QFontMetrics fm(font());
  const QRect& plot = f.Plot;
  std::vector<QLineF> grid;
  const double yStep = NiceStep((f.YHigh - f.YLow) / std::max(2, plot.height() / 40));
  std::vector<std::pair<double, QString>> yTicks;
  for (double v = std::ceil(f.YLow / yStep) * yStep; v <= f.YHigh; v += yStep) {
    grid.emplace_back(plot.left(), f.YOf(v), plot.right(), f.YOf(v));
    yTicks.emplace_back(v, QString::number(v, 'g', 6));
  }
  const double tStep = TimeStep(f.Span / std::max(2, f.Width / 110));
  const int64_t wallZeroMs = trend ? trend->WallAtZeroMs() : 0;
  const double zoneShiftS =
      static_cast<double>(QDateTime::fromMSecsSinceEpoch(wallZeroMs).offsetFromUtc()) + wallZeroMs / 1000.0;
  std::vector<std::pair<double, QString>> tTicks;
  for (double t = std::ceil((f.Left + zoneShiftS) / tStep) * tStep - zoneShiftS; t <= f.Right; t += tStep) {
    grid.emplace_back(f.XOfTime(t), plot.top(), f.XOfTime(t), plot.bottom());
    tTicks.emplace_back(t, ClockText(t, tStep < 60));
  }
  p.setPen(QColor(225, 225, 225));
  p.drawLines(grid.data(), static_cast<int>(grid.size()));
  p.setPen(Qt::black);
  p.drawRect(plot);
  for (const auto& [v, label] : yTicks)
    p.drawText(QRectF(0, f.YOf(v) - fm.height() / 2.0, kLeftMargin - 6, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, label);
  // Each time under its grid line, moved in where it would run off the
  // drawing (the last one stands at the plot's right edge, closer to the
  // border than half a label).
  for (const auto& [t, label] : tTicks) {
    const double labelWidth = fm.horizontalAdvance(label) + 2.0;
    const double left = std::clamp(f.XOfTime(t) - labelWidth / 2.0, 0.0, std::max(0.0, width() - labelWidth));
    p.drawText(QRectF(left, plot.bottom() + 4, labelWidth, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
  }
  p.drawText(QRectF(0, plot.top() - fm.height() - 4, kLeftMargin - 6, fm.height()), Qt::AlignRight,
             QStringLiteral("\u00b0C"));
}

// The key above the plot: channel colours, then the line styles, the band
// and the no-reply mark.
void TrendPlot::DrawLegend(QPainter& p, const QRect& plot) const {
  const QFontMetrics fm(font());
  double x = plot.left();
  const double y = plot.top() - 9;
  const auto label = [&](double at, const QString& text) {
    p.setPen(Qt::black);
    p.drawText(QPointF(at, y + fm.ascent() / 2.0 - 1), text);
    x = at + fm.horizontalAdvance(text) + 14;
  };
  const auto key = [&](const QPen& pen, const QString& text) {
    p.setPen(pen);
    p.drawLine(QPointF(x, y), QPointF(x + 22, y));
    label(x + 26, text);
  };
  for (int ch = 1; ch <= Channels(); ++ch) key(PenOf(ch, TrendValue::Measured), Text(kChannelCaptions[ch - 1]));
  for (const TrendValue v : kValues) {
    QPen grey = PenOf(1, v);
    grey.setColor(Qt::darkGray);
    key(grey, Text(kValueCaptions[static_cast<int>(v)]));
  }
  QColor band = Qt::darkGray;
  band.setAlpha(60);
  p.fillRect(QRectF(x, y - 6, 22, 12), band);
  label(x + 26, Text(Txt::trend_autotunecaption));
  p.setPen(QPen(kNoReplyColour, 1));
  p.drawLine(QPointF(x + 4, y - 6), QPointF(x + 4, y + 6));
  label(x + 12, Text(Txt::trend_noreplycaption));
}

// The values under the pointer, in a box beside it.
void TrendPlot::DrawReadout(QPainter& p, const QRect& plot) const {
  if (cursorX < plot.left() || cursorX > plot.right() || !trend || trend->Series().Empty()) return;
  const QFontMetrics fm(font());
  p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
  p.drawLine(QPointF(cursorX + 0.5, plot.top()), QPointF(cursorX + 0.5, plot.bottom()));
  const QString readout = ReadoutAt(TimeAtX(cursorX));
  if (readout.isEmpty()) return;
  const QRect box = fm.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, readout).adjusted(-6, -4, 6, 4);
  int bx = cursorX + 12;
  if (bx + box.width() > plot.right()) bx = cursorX - 12 - box.width();
  const QRect at(QPoint(std::max(bx, plot.left()), plot.top() + 8), box.size());
  p.setPen(QColor(120, 120, 120));
  p.setBrush(QColor(255, 255, 240, 235));
  p.drawRect(at);
  p.setPen(Qt::black);
  p.drawText(at.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, readout);
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  if (dragging) {
    const QRect plot = PlotRect();
    const auto [left, right] = VisibleRange();
    Pan(-(x - dragX) * (right - left) / std::max(1, plot.width()));
    dragX = x;
  }
  cursorX = x;
  update();
}

void TrendPlot::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging = true;
  dragX = static_cast<int>(event->position().x());
  setCursor(Qt::ClosedHandCursor);
}

void TrendPlot::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging = false;
  unsetCursor();
}

void TrendPlot::mouseDoubleClickEvent(QMouseEvent*) { SetFollowing(true); }

void TrendPlot::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  Zoom(std::pow(0.8, notches), TimeAtX(event->position().x()));
  event->accept();
}

void TrendPlot::leaveEvent(QEvent*) {
  cursorX = -1;
  update();
}

}  // namespace qel
