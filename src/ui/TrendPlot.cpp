#include "TrendPlot.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "ScanTrend.h"

namespace qel {

namespace {

constexpr double kMinWidthS = 10;
constexpr double kMaxWidthS = 10.0 * 365 * 86400;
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

QPen PenOf(int channel, TrendValue v) {
  QPen pen(kChannelColours[channel - 1]);
  pen.setCapStyle(Qt::FlatCap);
  switch (v) {
    case TrendValue::Measured:
      pen.setWidthF(2.0);
      break;
    case TrendValue::Set:
      pen.setWidthF(1.2);
      pen.setStyle(Qt::DashLine);
      break;
    case TrendValue::SoftStartSet:
      pen.setWidthF(1.2);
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

// One pixel column of one line: the lowest and highest value in it, where the
// line enters and leaves it, and whether a missing value breaks the line there.
struct Column {
  float Min = 0, Max = 0, First = 0, Last = 0;
  bool Data = false;
  bool Break = false;
};

}  // namespace

TrendPlot::TrendPlot(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setAutoFillBackground(false);
  setMinimumSize(320, 200);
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
  const std::array<Txt, kTrendValues> names = {Txt::trend_measuredcaption, Txt::trend_setcaption,
                                               Txt::trend_softstartsetcaption};
  for (int ch = 1; ch <= Channels(); ++ch) {
    text += QLatin1Char('\n') + Text(kChannelCaptions[ch - 1]) + QStringLiteral(": ");
    QStringList parts;
    for (int v = 0; v < kTrendValues; ++v) {
      const TrendRange& r = span->Of(ch, kValues[v]);
      if (r.Empty()) {
        if (kValues[v] == TrendValue::Measured) parts << Text(names[v]) + QStringLiteral(" ---");
        continue;
      }
      const QString value = r.Min == r.Max ? Number(r.Min) : Number(r.Min) + QStringLiteral("..") + Number(r.Max);
      parts << Text(names[v]) + QLatin1Char(' ') + value;
    }
    if (span->Autotune[ch - 1] > 0)
      parts << Text(Txt::trend_autotunecaption) + QLatin1Char(' ') + QString::number(span->Autotune[ch - 1]);
    text += parts.join(QStringLiteral(", "));
  }
  return text;
}

void TrendPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QRect plot = PlotRect();
  if (plot.width() < 10 || plot.height() < 10) return;
  const auto [left, right] = VisibleRange();
  const double span = std::max(right - left, 1e-3);
  const int width = plot.width();
  const int channels = Channels();
  const QFontMetrics fm(font());

  // Pixel columns -1..width (the outer two carry the lines in from the edges).
  const int cols = width + 2;
  std::vector<Column> columns(static_cast<size_t>(channels * kTrendValues * cols));
  std::vector<uint8_t> failed(static_cast<size_t>(cols), 0);
  TrendRange yRange;
  const auto columnOf = [&](double t) {
    return std::clamp(static_cast<int>(std::floor((t - left) / span * width)), -1, width) + 1;
  };
  if (trend) {
    trend->Series().Visit(left, right, [&](const TrendSpan& s) {
      const int c = columnOf((s.StartS + s.EndS) / 2);
      if (s.Failed > 0) failed[c] = 1;
      for (int ch = 1; ch <= channels; ++ch) {
        for (int v = 0; v < kTrendValues; ++v) {
          Column& col = columns[static_cast<size_t>(((ch - 1) * kTrendValues + v) * cols + c)];
          const TrendRange& r = s.Of(ch, kValues[v]);
          if (r.Empty()) {
            col.Break = true;
            continue;
          }
          yRange.Take(r);
          const float mid = (r.Min + r.Max) / 2;
          if (!col.Data) {
            col = {r.Min, r.Max, mid, mid, true, col.Break};
          } else {
            col.Min = std::min(col.Min, r.Min);
            col.Max = std::max(col.Max, r.Max);
            col.Last = mid;
          }
        }
      }
    });
  }
  double yLow = yRange.Empty() ? 0 : yRange.Min, yHigh = yRange.Empty() ? 100 : yRange.Max;
  if (yHigh - yLow < 2) {
    yLow -= 1;
    yHigh += 1;
  }
  const double pad = (yHigh - yLow) * 0.06;
  yLow -= pad;
  yHigh += pad;
  const auto yOf = [&](double v) { return plot.bottom() - (v - yLow) / (yHigh - yLow) * plot.height(); };
  const auto xOfColumn = [&](int c) { return plot.left() + (c - 1) + 0.5; };
  const auto xOfTime = [&](double t) { return plot.left() + (t - left) / span * width; };

  // Autotune periods behind everything.
  if (trend) {
    p.setPen(Qt::NoPen);
    for (const AutotunePeriod& a : trend->Series().AutotunePeriods()) {
      if (a.Channel > channels || a.EndS < left || a.StartS > right) continue;
      const double x0 = std::max<double>(plot.left(), xOfTime(a.StartS));
      const double x1 = std::min<double>(plot.right(), std::max(xOfTime(a.EndS), x0 + 2));
      QColor band = kChannelColours[a.Channel - 1];
      band.setAlpha(38);
      p.fillRect(QRectF(x0, plot.top(), x1 - x0, plot.height()), band);
      p.setPen(kChannelColours[a.Channel - 1]);
      p.drawText(QPointF(x0 + 3, plot.top() + fm.ascent() + 2 + (a.Channel - 1) * fm.height()),
                 Text(Txt::trend_autotunecaption) + QLatin1Char(' ') + QString::number(a.Channel));
      p.setPen(Qt::NoPen);
    }
  }

  // Grid and axes.
  p.setPen(QColor(225, 225, 225));
  const double yStep = NiceStep((yHigh - yLow) / std::max(2, plot.height() / 40));
  std::vector<std::pair<double, QString>> yTicks;
  for (double v = std::ceil(yLow / yStep) * yStep; v <= yHigh; v += yStep) {
    p.drawLine(QPointF(plot.left(), yOf(v)), QPointF(plot.right(), yOf(v)));
    yTicks.emplace_back(v, QString::number(v, 'g', 6));
  }
  const double tStep = TimeStep(span / std::max(2, width / 110));
  const int64_t wallZeroMs = trend ? trend->WallAtZeroMs() : 0;
  // Ticks on whole clock steps of local time.
  const double zoneShiftS =
      static_cast<double>(QDateTime::fromMSecsSinceEpoch(wallZeroMs).offsetFromUtc()) + wallZeroMs / 1000.0;
  std::vector<std::pair<double, QString>> tTicks;
  for (double t = std::ceil((left + zoneShiftS) / tStep) * tStep - zoneShiftS; t <= right; t += tStep) {
    p.drawLine(QPointF(xOfTime(t), plot.top()), QPointF(xOfTime(t), plot.bottom()));
    tTicks.emplace_back(t, ClockText(t, tStep < 60));
  }
  p.setPen(Qt::black);
  p.drawRect(plot);
  for (const auto& [v, label] : yTicks)
    p.drawText(QRectF(0, yOf(v) - fm.height() / 2.0, kLeftMargin - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
               label);
  for (const auto& [t, label] : tTicks)
    p.drawText(QRectF(xOfTime(t) - 50, plot.bottom() + 4, 100, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
  p.drawText(QRectF(0, plot.top() - fm.height() - 4, kLeftMargin - 6, fm.height()), Qt::AlignRight,
             QStringLiteral("\u00b0C"));

  // Cycles without a reply: red marks on the time axis.
  p.setPen(QPen(QColor(230, 0, 0), 1));
  for (int c = 1; c <= width; ++c)
    if (failed[c]) p.drawLine(QPointF(xOfColumn(c), plot.bottom() - 6), QPointF(xOfColumn(c), plot.bottom()));

  // The lines.
  p.save();
  p.setClipRect(plot.adjusted(1, 1, 0, 0));
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int ch = channels; ch >= 1; --ch) {
    for (int v = kTrendValues - 1; v >= 0; --v) {
      const Column* line = &columns[static_cast<size_t>(((ch - 1) * kTrendValues + v) * cols)];
      QPainterPath path;
      bool joined = false;
      for (int c = 0; c < cols; ++c) {
        const Column& col = line[c];
        const bool brk = col.Break || failed[c];
        if (!col.Data) {
          if (brk) joined = false;
          continue;
        }
        // One unbroken stroke through entry, lowest, highest and exit, so a
        // dashed line keeps its dashes.
        const double x = xOfColumn(c);
        if (joined && !brk)
          path.lineTo(x, yOf(col.First));
        else
          path.moveTo(x, yOf(col.First));
        if (col.Max > col.Min) {
          path.lineTo(x, yOf(col.Min));
          path.lineTo(x, yOf(col.Max));
          path.lineTo(x, yOf(col.Last));
        } else if (!joined || brk) {
          path.lineTo(x + 0.5, yOf(col.First));  // a lone cycle is still seen
        }
        joined = !brk;
      }
      p.strokePath(path, PenOf(ch, kValues[v]));
    }
  }
  p.restore();

  // Legend above the plot.
  double x = plot.left();
  const double y = plot.top() - 9;
  const auto key = [&](const QPen& pen, const QString& label) {
    p.setPen(pen);
    p.drawLine(QPointF(x, y), QPointF(x + 22, y));
    p.setPen(Qt::black);
    p.drawText(QPointF(x + 26, y + fm.ascent() / 2.0 - 1), label);
    x += 26 + fm.horizontalAdvance(label) + 14;
  };
  for (int ch = 1; ch <= channels; ++ch) key(PenOf(ch, TrendValue::Measured), Text(kChannelCaptions[ch - 1]));
  QPen grey(Qt::darkGray, 2);
  key(grey, Text(Txt::trend_measuredcaption));
  grey.setWidthF(1.2);
  grey.setStyle(Qt::DashLine);
  key(grey, Text(Txt::trend_setcaption));
  grey.setStyle(Qt::DotLine);
  key(grey, Text(Txt::trend_softstartsetcaption));
  QColor band = Qt::darkGray;
  band.setAlpha(60);
  p.fillRect(QRectF(x, y - 6, 22, 12), band);
  p.setPen(Qt::black);
  p.drawText(QPointF(x + 26, y + fm.ascent() / 2.0 - 1), Text(Txt::trend_autotunecaption));
  x += 26 + fm.horizontalAdvance(Text(Txt::trend_autotunecaption)) + 14;
  p.setPen(QPen(QColor(230, 0, 0), 1));
  p.drawLine(QPointF(x + 4, y - 6), QPointF(x + 4, y + 6));
  p.setPen(Qt::black);
  p.drawText(QPointF(x + 12, y + fm.ascent() / 2.0 - 1), Text(Txt::trend_noreplycaption));

  // The values under the pointer.
  if (cursorX >= plot.left() && cursorX <= plot.right() && trend && !trend->Series().Empty()) {
    p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    p.drawLine(QPointF(cursorX + 0.5, plot.top()), QPointF(cursorX + 0.5, plot.bottom()));
    const QString readout = ReadoutAt(TimeAtX(cursorX));
    if (!readout.isEmpty()) {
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
  }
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
