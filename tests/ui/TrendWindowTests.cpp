// The trend window on the real main window against the simulated module on a
// virtual clock: opened from the menu and the Watch page, following the scan,
// paused, spans, zoom and pan with the mouse, the value under the pointer,
// and "Record to CSV..." with its file dialog and its failures.
#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QPaintEngine>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <deque>
#include <fstream>
#include <optional>

#include "../support/TurkishLocale.h"
#include "FileDialogs.h"
#include "PaintRecorder.h"
#include "ScanTrend.h"
#include "TrendPlot.h"
#include "TrendView.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

// A two-channel model in step with its module, the Watch tab in front.
struct TrendWindow : Window {
  ScriptedDialogs Dialogs;
  QTemporaryDir Files;
  TrendWindow() {
    Module = SimulatedModule(2, 115);
    Form.SetFileDialogs(&Dialogs);
    NewModel(2);
    State.ConfigNotSynchronised = false;
    Get<QTabWidget>(QStringLiteral("PC_MTabs"))->setCurrentWidget(Get<QWidget>(QStringLiteral("TS_HVRWatch")));
  }
  TrendView& View() { return *Form.TrendWindow(); }
  TrendPlot& Plot() { return View().Plot(); }
  QPushButton* Button(const char* name) { return View().findChild<QPushButton*>(QString::fromLatin1(name)); }
  QString RecordingLine() { return View().findChild<QLabel*>(QStringLiteral("L_TrendRecording"))->text(); }
  std::string Path(const char* name) const { return Files.filePath(QString::fromLatin1(name)).toStdString(); }
  // A scan of `cycles` cycles; `each` runs after every cycle with its number.
  // Without `events` the cycle's hand-off does no event processing of its
  // own (the window's loop still runs while the line scans).
  void Scan(int cycles, const std::function<void(int)>& each = {}, bool events = true) {
    const int before = Op.EventCalls;  // the count runs on across scans
    Op.OnEvents = [&, cycles, before, events](int call) {
      const int n = call - before;
      if (each) each(n);
      if (events) QCoreApplication::processEvents();
      if (n == cycles) Form.TP_HVRWatchScanButtonClick();
    };
    Form.TP_HVRWatchScanButtonClick();
    AwaitLine(Form);
  }
};

// Counts a widget's paint events.
struct PaintCounter : QObject {
  int Paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(watched, event);
  }
};

// The topmost pixel of channel 1's red in the plot, as a point (-1, -1 when none).
QPoint TopmostChannel1Pixel(const QImage& image, const QRect& plot) {
  for (int y = plot.top() + 1; y < plot.bottom(); ++y)
    for (int x = plot.left() + 1; x < plot.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > c.green() + 50 && c.red() > c.blue() + 50) return {x, y};
    }
  return {-1, -1};
}

// Where a widget draws its texts: each run of text with its left and right
// edge and its baseline, in the widget's coordinates.
struct PlacedText {
  QString Text;
  double Left, Right, Baseline;
};
class TextPlacesEngine : public QPaintEngine {
 public:
  TextPlacesEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  QList<PlacedText> Texts;
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    Texts << PlacedText{item.text(), p.x(), p.x() + item.width(), p.y()};
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  Type type() const override { return QPaintEngine::User; }
};
using TextPlacesDevice = PaintEngineDevice<TextPlacesEngine>;
// The time labels under the plot as `plot` draws them now.
QList<PlacedText> TimeLabels(TrendPlot& plot) {
  TextPlacesDevice device(plot.size());
  plot.render(&device);
  QList<PlacedText> labels;
  for (const PlacedText& t : device.Engine().Texts)
    if (t.Baseline > plot.PlotRect().bottom()) labels << t;
  return labels;
}

int Lines(const std::string& path) {
  std::ifstream in(path);
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

}  // namespace

class TrendWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void opensFromTheMenuAndTheWatchPage_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Data Transfer > Trend...") << true;
    QTest::newRow("Trend... on the Watch page") << false;
  }
  void opensFromTheMenuAndTheWatchPage() {
    QFETCH(bool, fromMenu);
    TrendWindow w;
    const auto open = [&] {
      if (fromMenu)
        w.Item(QStringLiteral("MI_Trend"))->trigger();
      else
        QTest::mouseClick(w.Get<QPushButton>(QStringLiteral("TB_Trend")), Qt::LeftButton);
    };
    QCOMPARE(WithoutAccessKey(w.Item(QStringLiteral("MI_Trend"))->text()), QStringLiteral("Trend..."));
    QCOMPARE(w.Get<QPushButton>(QStringLiteral("TB_Trend"))->text(), QStringLiteral("Trend..."));
    QVERIFY(w.Form.TrendWindow() == nullptr);
    open();
    QVERIFY(w.Form.TrendWindow() != nullptr);
    QVERIFY(w.View().isVisible());
    QCOMPARE(w.View().windowTitle(), QStringLiteral("Trend"));
    TrendView* first = w.Form.TrendWindow();
    w.View().close();
    open();
    QCOMPARE(w.Form.TrendWindow(), first);  // one window, shown again
    QVERIFY(w.View().isVisible());
    QVERIFY(BoxLines(w.Op).isEmpty());
  }

  // The trend takes every cycle even before its window is opened.
  void followsTheLiveEndUntilPaused() {
    TrendWindow w;
    w.Scan(20);
    w.Form.MI_TrendClick();
    const TrendSeries& series = w.Form.Trend().Series();
    QCOMPARE(series.Cycles(), uint64_t{20});
    QVERIFY(w.Plot().Following());
    QCOMPARE(w.Button("BT_TrendPause")->text(), QStringLiteral("Pause"));
    // Less than five minutes of data: the span grows from the first cycle.
    QCOMPARE(w.Plot().VisibleRange(), std::make_pair(series.FirstS(), series.FirstS() + 300.0));

    QTest::mouseClick(w.Button("BT_TrendPause"), Qt::LeftButton);
    QVERIFY(!w.Plot().Following());
    QCOMPARE(w.Button("BT_TrendPause")->text(), QStringLiteral("Follow Live"));
    const auto paused = w.Plot().VisibleRange();
    w.Scan(2000);  // more than five minutes later the paused view has not moved
    QVERIFY(series.LastS() > paused.second);
    QCOMPARE(w.Plot().VisibleRange(), paused);

    QTest::mouseClick(w.Button("BT_TrendLast5Min"), Qt::LeftButton);
    QVERIFY(w.Plot().Following());
    QCOMPARE(w.Button("BT_TrendPause")->text(), QStringLiteral("Pause"));
    QCOMPARE(w.Plot().VisibleRange(), std::make_pair(series.LastS() - 300.0, series.LastS()));
    QTest::mouseClick(w.Button("BT_TrendLast1H"), Qt::LeftButton);
    QCOMPARE(w.Plot().VisibleRange(), std::make_pair(series.FirstS(), series.FirstS() + 3600.0));
    QTest::mouseClick(w.Button("BT_TrendAll"), Qt::LeftButton);
    QCOMPARE(w.Plot().VisibleRange(), std::make_pair(series.FirstS(), series.LastS()));
  }

  // The time under each grid line stays whole inside the drawing, also where
  // the last grid line falls at the plot's right edge, closer to the border
  // than half its label (it was cut there: "00:05" lost its last digit).
  void timeLabelsStayInsideTheDrawing_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("viewS");
    QTest::newRow("5 minutes, 900 px") << 900 << 300.0;
    QTest::newRow("1 minute, 600 px (with seconds)") << 600 << 60.0;
  }
  void timeLabelsStayInsideTheDrawing() {
    QFETCH(int, width);
    QFETCH(double, viewS);
    TrendWindow w;
    w.Form.MI_TrendClick();
    w.View().resize(width, 420);
    w.Scan(600);
    w.View().ShowLast(viewS);
    TrendPlot& plot = w.Plot();
    QCoreApplication::processEvents();
    plot.Pan(-viewS / 2);
    // Step the view later a pixel column at a time over a whole grid step:
    // every place of the last grid line near the right edge is met.
    const double pixelS = viewS / plot.PlotRect().width();
    bool atTheEdge = false;
    for (int step = 0; step < 200; ++step) {
      const QList<PlacedText> labels = TimeLabels(plot);
      QVERIFY(labels.size() >= 2);
      for (const PlacedText& label : labels) {
        QVERIFY2(label.Left >= 0 && label.Right <= plot.width(),
                 qPrintable(QStringLiteral("\"%1\" from %2 to %3 in %4 px at step %5")
                                .arg(label.Text)
                                .arg(label.Left)
                                .arg(label.Right)
                                .arg(plot.width())
                                .arg(step)));
      }
      if (labels.last().Right > plot.width() - 3) atTheEdge = true;
      plot.Pan(pixelS);
    }
    QVERIFY(atTheEdge);  // the case the labels were cut in was drawn
  }

  void zoomsAndPansWithTheMouse() {
    TrendWindow w;
    w.Form.MI_TrendClick();
    w.View().resize(900, 500);
    w.Scan(600);
    TrendPlot& plot = w.Plot();
    QTest::mouseClick(w.Button("BT_TrendAll"), Qt::LeftButton);
    const auto all = plot.VisibleRange();
    const QPoint middle = plot.rect().center();

    // The wheel zooms in at the live end while following.
    QWheelEvent in(middle, plot.mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QCoreApplication::sendEvent(&plot, &in);
    QVERIFY(plot.Following());
    auto zoomed = plot.VisibleRange();
    QCOMPARE(zoomed.second, all.second);
    QVERIFY(qAbs((zoomed.second - zoomed.first) - 0.8 * (all.second - all.first)) < 1e-6);

    // Dragging to the right shows earlier times and pauses.
    QTest::mousePress(&plot, Qt::LeftButton, {}, middle);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(100, 0)), plot.mapToGlobal(QPointF(middle + QPoint(100, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&plot, &move);
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, middle + QPoint(100, 0));
    QVERIFY(!plot.Following());
    const auto panned = plot.VisibleRange();
    QVERIFY(panned.second < zoomed.second);
    QVERIFY(qAbs((panned.second - panned.first) - (zoomed.second - zoomed.first)) < 1e-6);

    // Paused, the wheel zooms around the pointer: the time under it stays.
    const double before = panned.first + (panned.second - panned.first) * 0.25;
    plot.Zoom(0.5, before);
    const auto around = plot.VisibleRange();
    QVERIFY(qAbs((before - around.first) / (around.second - around.first) - 0.25) < 1e-9);

    // A double click goes back to the live end.
    QTest::mouseDClick(&plot, Qt::LeftButton, {}, middle);
    QVERIFY(plot.Following());
    QCOMPARE(plot.VisibleRange().second, w.Form.Trend().Series().LastS());
  }

  void showsTheValuesUnderThePointerAndGaps() {
    TrendWindow w;
    w.Form.MI_TrendClick();
    QString shownTemp1, shownSet2;
    double goodS = 0, failedS = 0;
    w.Scan(12, [&](int n) {
      if (n == 5) {
        goodS = w.Form.Trend().NowS();
        shownTemp1 = w.Get<QLabel>(QStringLiteral("L_HVRA_WatchMeasTempTitleCh1"))->text();
        shownSet2 = w.Get<QLabel>(QStringLiteral("L_HVRA_WatchCurrentHeatSETCh2"))->text();
        w.Module.ArmFault({FaultKind::NoReply, FaultRepeat::Once, 1});
      }
      if (n == 6) failedS = w.Form.Trend().NowS();
    });
    const QString good = w.Plot().ReadoutAt(goodS);
    QVERIFY2(good.contains(QStringLiteral("Channel 1: Measured ") + shownTemp1 + QStringLiteral(", SET 100")),
             qPrintable(good));
    QVERIFY2(good.contains(QStringLiteral("Channel 2: Measured ")), qPrintable(good));
    QVERIFY2(good.contains(QStringLiteral("SET ") + shownSet2), qPrintable(good));
    QVERIFY(good.startsWith(w.Plot().ClockText(goodS, true)));
    QCOMPARE(w.Plot().ReadoutAt(failedS), w.Plot().ClockText(failedS, true) + QStringLiteral("  no reply"));
  }

  // A noisy reading with one cycle 30 degrees off: whatever the number of
  // cycles in a pixel column, the column's spread is drawn, so the spike
  // reaches the top of the scale at its time.
  void aSingleCycleSpikeStaysInSightAtEveryZoom_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("viewS");  // 0: everything; below 0: that many seconds around the spike, paused
    QTest::newRow("5 minutes, wide") << 1000 << 300.0;
    QTest::newRow("5 minutes, narrow") << 340 << 300.0;
    QTest::newRow("everything, narrow") << 340 << 0.0;
    QTest::newRow("10 seconds around the spike") << 1000 << -10.0;
  }
  void aSingleCycleSpikeStaysInSightAtEveryZoom() {
    QFETCH(int, width);
    QFETCH(double, viewS);
    TrendWindow w;
    w.Module.SetMeasurementNoise(1.0);
    for (SetPairBlock& set : w.Module.Image().SetPair) set.SET_1 = 20;  // the SET lines well below
    w.Form.MI_TrendClick();
    w.View().resize(width, 420);
    constexpr int kSpikeCycle = 1700;
    double spikeS = 0;
    w.Scan(
        2000,
        [&](int n) {
          // Both channels held at 60 degrees, channel 1 at 90 for one cycle:
          // the spike is the highest value, at the top of the scale.
          w.Module.SetTemperature(1, n == kSpikeCycle ? 90.0 : 60.0);
          w.Module.SetTemperature(2, 60.0);
          if (n == kSpikeCycle + 1) spikeS = w.Form.Trend().Series().LastS();
        },
        false);
    TrendPlot& plot = w.Plot();
    if (viewS >= 0) {
      w.View().ShowLast(viewS);
    } else {
      plot.SetFollowing(false);
      plot.Pan(spikeS - viewS / 2 - plot.VisibleRange().second);
      const auto [left, right] = plot.VisibleRange();
      plot.Zoom(-viewS / (right - left), spikeS);
    }
    const auto [left, right] = plot.VisibleRange();
    QVERIFY(left < spikeS && spikeS < right);
    const QRect area = plot.PlotRect();
    const QPoint top = TopmostChannel1Pixel(plot.grab().toImage(), area);
    QVERIFY2(top.y() >= 0 && top.y() < area.top() + area.height() / 10,
             qPrintable(QStringLiteral("highest red at %1,%2 in %3 px").arg(top.x()).arg(top.y()).arg(area.height())));
    const double spikeX = area.left() + (spikeS - left) / (right - left) * area.width();
    QVERIFY2(qAbs(top.x() - spikeX) <= 2, qPrintable(QStringLiteral("at x %1, not %2").arg(top.x()).arg(spikeX)));
  }

  // While the scan runs the chart is repainted as its drawing moves on (about
  // one pixel column of time, no more than twice a second of scan time),
  // not once per cycle, and not at all while minimised or closed by the
  // window manager; brought back, it is drawn afresh.
  void repaintsAsTheDrawingMovesOnAndOnlyInSight_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("in sight") << QStringLiteral("shown");
    QTest::newRow("minimised") << QStringLiteral("minimised");
    QTest::newRow("closed by the window manager") << QStringLiteral("closed");
  }
  void repaintsAsTheDrawingMovesOnAndOnlyInSight() {
    QFETCH(QString, how);
    TrendWindow w;
    w.Module.SetMeasurementNoise(1.0);
    w.Form.MI_TrendClick();
    w.View().resize(1000, 420);
    QCoreApplication::processEvents();
    if (how == QStringLiteral("minimised")) w.View().showMinimized();
    if (how == QStringLiteral("closed")) {
      QCloseEvent close;
      QCoreApplication::sendEvent(w.View().windowHandle(), &close);
      QVERIFY(!w.View().isVisible());
    }
    QCoreApplication::processEvents();
    PaintCounter counter;
    w.Plot().installEventFilter(&counter);
    constexpr int kCycles = 600;
    w.Scan(kCycles);
    const TrendSeries& series = w.Form.Trend().Series();
    const double scanS = series.LastS() - series.FirstS();
    if (how == QStringLiteral("shown")) {
      QVERIFY2(counter.Paints >= scanS / 1.0 - 1 && counter.Paints <= scanS / 0.5 + 1,
               qPrintable(QStringLiteral("%1 paints in %2 s, %3 cycles").arg(counter.Paints).arg(scanS).arg(kCycles)));
      return;
    }
    QCOMPARE(counter.Paints, 0);
    if (how == QStringLiteral("minimised"))
      w.View().showNormal();
    else
      w.Form.MI_TrendClick();
    QCoreApplication::processEvents();
    QVERIFY(counter.Paints >= 1);
  }

  void recordsToTheChosenCsvFile() {
    TrendWindow w;
    w.Form.MI_TrendClick();
    const std::string file = w.Path("run.csv");
    w.Dialogs.Answers = {file};
    QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);
    QCOMPARE(w.Dialogs.Settings.size(), size_t{1});
    const FileDialogSettings& s = w.Dialogs.Settings[0];
    QCOMPARE(QString::fromStdString(s.Title), QStringLiteral("Record to CSV..."));
    QCOMPARE(QString::fromStdString(s.FilterPattern), QStringLiteral("*.csv"));
    QCOMPARE(QString::fromStdString(s.InitialFolder), QString::fromStdString(w.State.DataFolder));
    QVERIFY2(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(QString::fromStdString(w.State.DataFolder)) +
                                QStringLiteral("/Trend_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv$"))
                 .match(QString::fromStdString(s.FileNameText))
                 .hasMatch(),
             s.FileNameText.c_str());
    QCOMPARE(w.Button("BT_TrendRecord")->text(), QStringLiteral("Stop Recording"));
    w.Scan(5);
    QCOMPARE(Lines(file), 6);
    QVERIFY(w.RecordingLine().startsWith(QStringLiteral("Recording: ") + QString::fromStdString(file)));
    QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);
    QCOMPARE(w.Button("BT_TrendRecord")->text(), QStringLiteral("Record to CSV..."));
    w.Scan(3);
    QCOMPARE(Lines(file), 6);  // stopped: nothing more written

    // The same file again: asked before it is replaced; Cancel keeps it.
    w.Dialogs.Answers = {file};
    QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);
    QCOMPARE(BoxLines(w.Op), QStringList{QStringLiteral("YesCancel: File already exists. Overwrite?")});
    QVERIFY(!w.Form.Trend().Recording());
    QCOMPARE(Lines(file), 6);
  }

  // A link to nothing yet as the recording's file: the link stays and the
  // file it names gets the rows.
  void recordsThroughALinkToNothingYet() {
    TrendWindow w;
    w.Form.MI_TrendClick();
    const std::filesystem::path link = w.Path("run.csv");
    const std::filesystem::path real = link.parent_path() / "real" / "run.csv";
    std::filesystem::create_directories(real.parent_path());
    std::filesystem::create_symlink("real/run.csv", link);
    w.Dialogs.Answers = {link.string()};
    QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);
    QCOMPARE(BoxLines(w.Op), QStringList{});
    w.Scan(2);
    QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);
    QVERIFY2(std::filesystem::is_symlink(link), "the link was replaced");
    QCOMPARE(Lines(real.string()), 3);
    for (const auto& entry : std::filesystem::directory_iterator(real.parent_path())) QCOMPARE(entry.path(), real);
  }

  // A Turkish user's process writes decimal commas wherever the locale is
  // asked; the recording is for machines and keeps its points and columns.
  void aTurkishUsersRecordingKeepsItsPointsAndColumns() {
    const TurkishLocale turkish;
    QVERIFY2(turkish.Active(), "no Turkish locale here (see tests/support/make-turkish-locale.sh)");
    TrendWindow w;
    w.Module.SetMeasurementNoise(0.3);
    w.Module.Image().SensorChannelParams[0].SensorType = 6;  // channel 1 in tenths
    w.State.Record.Image.SensorChannelParams[0].SensorType = 6;
    w.Form.MI_TrendClick();
    const std::string file = w.Path("turkish.csv");
    w.Dialogs.Answers = {file};
    QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);
    w.Scan(6);
    QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);

    std::ifstream in(file);
    std::vector<QStringList> rows;
    for (std::string line; std::getline(in, line);)
      rows.push_back(QString::fromStdString(line).trimmed().split(QLatin1Char(',')));
    QCOMPARE(rows.size(), size_t{7});
    const qsizetype columns = rows[0].size();
    const qsizetype elapsed = rows[0].indexOf(QStringLiteral("elapsed_s"));
    const qsizetype measured = rows[0].indexOf(QStringLiteral("ch1_measured_degC"));
    QVERIFY(elapsed >= 0 && measured >= 0);
    const QRegularExpression decimal(QStringLiteral("^-?\\d+\\.\\d+$"));
    for (size_t r = 1; r < rows.size(); ++r) {
      QCOMPARE(rows[r].size(), columns);
      QVERIFY2(decimal.match(rows[r][elapsed]).hasMatch(), qPrintable(rows[r].join(QLatin1Char(','))));
      QVERIFY2(decimal.match(rows[r][measured]).hasMatch(), qPrintable(rows[r].join(QLatin1Char(','))));
    }
  }

  // The error is shown without a modal loop, so the scan runs on under it.
  void anUnwritablePlaceIsReportedAndTheScanGoesOn() {
    TrendWindow w;
    w.Form.MI_TrendClick();
    w.Dialogs.Answers = {w.Path("no/such/folder/run.csv")};
    bool clicked = false;
    w.Scan(10, [&](int n) {
      if (n == 3 && !clicked) {
        clicked = true;
        QTest::mouseClick(w.Button("BT_TrendRecord"), Qt::LeftButton);
      }
    });
    const QString message = QStringLiteral("Error while opening file. Error code = 2");
    QCOMPARE(w.View().LastNotice(), message);
    QCOMPARE(w.RecordingLine(), message);
    QCOMPARE(w.Button("BT_TrendRecord")->text(), QStringLiteral("Record to CSV..."));
    const auto boxes = w.View().findChildren<QMessageBox*>();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0]->text(), message);
    QCOMPARE(boxes[0]->windowTitle(), QStringLiteral("Error"));
    QVERIFY(!boxes[0]->isModal());
    QVERIFY(BoxLines(w.Op).isEmpty());
    QCOMPARE(w.Form.Scan().ScanCount(), 10u);
    QCOMPARE(w.Form.Trend().Series().Cycles(), uint64_t{10});
  }
};

QTEST_MAIN(TrendWindowTests)
#include "TrendWindowTests.moc"
