// Labels whose text the program sets while it runs show the whole text: the
// scan counters past three digits, the device title of every model, the watch
// readings at their extremes and the connection status.
#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

#include "QtOperator.h"
#include "UiTestSupport.h"
#include "WatchDisplay.h"

using namespace qel;
using namespace qel::test;

namespace {

// The text's width in the label's own font against the room the label gives it.
void ExpectFits(const QLabel* label) {
  QVERIFY(label);
  const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
  const int room = label->contentsRect().width() - 2 * std::max(label->margin(), 0);
  QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                          .arg(label->objectName(), label->text())
                                          .arg(needed)
                                          .arg(room)));
}

}  // namespace

class LabelWidthTests : public QObject {
  Q_OBJECT

 private slots:
  void scanCounters_data() {
    QTest::addColumn<quint32>("count");
    for (quint32 n : {0u, 9u, 127u, 1272u, 99999u, 4294967295u}) QTest::newRow(qPrintable(QString::number(n))) << n;
  }
  void scanCounters() {
    QFETCH(quint32, count);
    Window w;
    w.NewModel(1);
    WatchView& view = w.Form;
    view.ShowScanCounters(true, count, count);
    auto* scans = w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"));
    auto* errors = w.Get<QLabel>(QStringLiteral("L_HVRA_CommErrCount"));
    QCOMPARE(scans->text(), QStringLiteral("Scan Count: %1").arg(count));
    QCOMPARE(errors->text(), QStringLiteral("Comm. Error Count: %1").arg(count));
    ExpectFits(scans);
    ExpectFits(errors);
    // Still where they were designed to start.
    QCOMPARE(scans->x(), 672);
    QCOMPARE(errors->x(), 672);
  }

  void deviceTitle_data() {
    QTest::addColumn<int>("model");
    for (int m = 1; m <= kModelCount; ++m) QTest::newRow(std::string(ModelAt(m)->MenuItemName).c_str()) << m;
  }
  void deviceTitle() {
    QFETCH(int, model);
    Window w;
    w.NewModel(model);
    auto* title = w.Get<QLabel>(QStringLiteral("L_DeviceName"));
    QVERIFY(title->text().contains(QString::fromStdString(w.State.DeviceTitle)));
    ExpectFits(title);
  }

  // Every live word at the end of its range, in whole and in tenths.
  void watchReadings_data() {
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("factor");
    for (int word : {-32768, 32767, 0})
      for (int factor : {1, 10}) QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(word).arg(factor))) << word << factor;
  }
  void watchReadings() {
    QFETCH(int, word);
    QFETCH(int, factor);
    Window w;
    w.NewModel(2);
    int sensorType = -1;
    for (int t = 0; t < 256 && sensorType < 0; ++t)
      if (const auto info = SensorTypeAt(t); info && info->Factor == factor) sensorType = t;
    QVERIFY(sensorType >= 0);
    for (int ch = 1; ch <= w.State.ChannelCount; ++ch) {
      w.State.Record.Image.SensorChannelParams[ch - 1].SensorType = static_cast<int16_t>(sensorType);
      auto& live = w.State.LiveChannelState[ch - 1];
      live.fill(static_cast<uint16_t>(word));
      live[0] = 0;  // a good measurement
      live[8] = 1;  // valid
    }
    FormOperations& form = w.Form;
    form.ShowWatchValues();
    for (int ch = 1; ch <= w.State.ChannelCount; ++ch)
      for (const char* pattern : {"L_HVRA_WatchMOoRTitleCh%1", "L_HVRA_WatchMeasTempTitleCh%1",
                                  "L_HVRA_WatchCurrentHeatSETCh%1", "L_HVRA_WatchRampingStatusCh%1",
                                  "L_HVRA_WatchRampingCurrentSETCh%1", "L_HVRA_WatchAutotuneStatusCh%1",
                                  "L_HVRA_WatchAutotuneElapsedTimeCh%1"})
        ExpectFits(w.Get<QLabel>(QString::fromLatin1(pattern).arg(ch)));
  }

  void connectionStatus() {
    Window w;
    QELLanguages texts;
    QtOperator op(texts);
    auto* info = w.Get<QLabel>(QStringLiteral("L_Info_Main"));
    op.BindWindow(&w.Form, info);
    const int right = info->geometry().right();
    for (const char* text : {"Trying to connect to device...", "Trying to connect to device... 13 / 13",
                             "Trying to connect to device... 1234 / 1234"}) {
      op.SetStatusText(text);
      QCOMPARE(info->text(), QString::fromLatin1(text));
      ExpectFits(info);
      QCOMPARE(info->geometry().right(), right);  // right-aligned, it grows to the left
    }
  }
};

QTEST_MAIN(LabelWidthTests)
#include "LabelWidthTests.moc"
