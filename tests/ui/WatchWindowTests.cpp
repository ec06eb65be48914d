// The window's device side against the simulated module in process on a
// virtual clock: Check Device Type and Revision, the watch scan from its
// toggle with the labels, grids, counters and toggle colours it leaves on
// screen, every way a scan ends, the NetIn panels and the traffic log's cap.
#include <QAbstractButton>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>

#include "PaintRecorder.h"
#include "TrafficLogView.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

const QString kSync = QStringLiteral(
    "Error: Configuration in device may not be synchronized with editor. Download or Upload before starting a "
    "communication...");

// "text|fill" of a painted cell; "none" where the grid's own background stays.
QString Describe(const PaintedCell& c) {
  return c.Text + QLatin1Char('|') + (c.Fill.isValid() ? c.Fill.name() : QStringLiteral("none"));
}

QStringList StatusColumn(TMainForm& form, int column, int rows) {
  QStringList cells;
  for (int row = 0; row < rows; ++row)
    cells << Describe(PaintCell([&](QPainter& p, const QRect& r) { form.SG_HVRAStatusDrawCell(p, column, row, r); }));
  return cells;
}

QStringList CrcColumn(TMainForm& form, int column) {
  QStringList cells;
  for (int row = 0; row < 8; ++row)
    cells << Describe(PaintCell([&](QPainter& p, const QRect& r) { form.SG_HVRAStatusCRCDrawCell(p, column, row, r); }));
  return cells;
}

// The seven watch labels of channel n, top to bottom.
QStringList ChannelLabels(const Window& w, int n) {
  QStringList texts;
  for (const char* pattern : {"L_HVRA_WatchMOoRTitleCh%1", "L_HVRA_WatchMeasTempTitleCh%1",
                              "L_HVRA_WatchCurrentHeatSETCh%1", "L_HVRA_WatchRampingStatusCh%1",
                              "L_HVRA_WatchRampingCurrentSETCh%1", "L_HVRA_WatchAutotuneStatusCh%1",
                              "L_HVRA_WatchAutotuneElapsedTimeCh%1"})
    texts << w.Get<QLabel>(QString::fromLatin1(pattern).arg(n))->text();
  return texts;
}
const QStringList kDashLabels(7, QStringLiteral("---"));

QColor Background(const Window& w, const char* name) {
  return w.Get<QWidget>(QString::fromLatin1(name))->palette().color(QPalette::Window);
}

// The Watch tab's toggle as the user sees it: caption and colour.
QString Toggle(const Window& w) {
  return w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton"))->text() + QLatin1Char('|') +
         Background(w, "TP_HVRWatchScanButton").name();
}
const QString kNeutral = kNeutralSystemColour.name();

void ClickToggle(Window& w) {
  QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton")), Qt::LeftButton);
  AwaitLine(w.Form);
}

// A model chosen from the menu, the editor taken as in step with a module of
// that model (as after a download), the Watch tab in front.
void Ready(Window& w, int model) {
  w.Module = SimulatedModule(static_cast<uint16_t>(model), 115);
  w.NewModel(model);
  w.State.ConfigNotSynchronised = false;
  auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
  tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVRWatch")));
}

// Records which controls of a page are painted: the ones without child
// controls (labels, the toggle, a grid's viewport under its grid's name).
class PagePaints : public QObject {
 public:
  explicit PagePaints(QWidget* page) : page(page) { qApp->installEventFilter(this); }
  ~PagePaints() override { qApp->removeEventFilter(this); }
  QStringList Names;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::Paint && w && page->isAncestorOf(w) && !w->findChild<QWidget*>()) {
      const QString name = w->objectName().isEmpty() ? w->parentWidget()->objectName() : w->objectName();
      if (!Names.contains(name)) Names << name;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* page;
};

// The Messages memo once the window has processed its events.
QString Log(const Window& w) {
  QCoreApplication::processEvents();
  return w.Form.LogMemoRef->toPlainText();
}

}  // namespace

class WatchWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void checkDeviceType_data() {
    QTest::addColumn<int>("moduleType");
    QTest::addColumn<int>("revision");
    QTest::addColumn<bool>("portAbsent");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("log");
    const QString found = QStringLiteral("---> Info: ConnectionEstablihed");
    QTest::newRow("model 1 found at once")
        << 1 << 115 << false
        << QStringList{"Information: VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : E"} << found;
    QTest::newRow("revision 110 shows the character of code 64")
        << 1 << 110 << false
        << QStringList{"Information: VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : @"} << found;
    QTest::newRow("unknown device type 7")
        << 7 << 115 << false
        << QStringList{"Error: Detected an unknown device type. Try a newer version of software..."} << found;
    QTest::newRow("no such port")
        << 1 << 115 << true << QStringList{"Error: Can not open COM port...", "Error: Operation failed..."}
        << QStringLiteral("---> Error: OpenCommPortError\n---> Error: OpenCommPortError");
  }
  void checkDeviceType() {
    QFETCH(int, moduleType);
    QFETCH(int, revision);
    QFETCH(bool, portAbsent);
    QFETCH(QStringList, boxes);
    QFETCH(QString, log);
    Window w;
    w.Module = SimulatedModule(static_cast<uint16_t>(moduleType), static_cast<uint16_t>(revision));
    w.Line.SetPortAbsent(portAbsent);
    const QByteArray record(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record);

    w.Item(QStringLiteral("MI_Device_ID_Rev"))->trigger();
    AwaitLine(w.Form);

    QCOMPARE(BoxLines(w.Op), boxes);
    // Only the search's notes: frame logging is off while it runs.
    QCOMPARE(Log(w), log);
    QCOMPARE(w.State.Link.TxCounter, 1);
    QCOMPARE(StatusLines(w.Op).first(), QStringLiteral("Trying to connect to device..."));
    QCOMPARE(StatusLines(w.Op).at(1), QStringLiteral("Trying to connect to device... 1 / 13"));
    QCOMPARE(StatusLines(w.Op).last(), QString());  // the label hidden again
    QVERIFY(!w.Line.IsOpen());
    QVERIFY(!w.State.Link.PortOpen);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record), record);
  }

  void checkRefusedWhilePortHeld() {
    Window w;
    QVERIFY(w.Form.Link().OpenCommPort(19200, 2, 0));
    w.Item(QStringLiteral("MI_Device_ID_Rev"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList{"Error: COM Port is already being used now..."});
    QCOMPARE(w.Line.Opens().size(), size_t{1});
  }

  // A two-channel model: channel 1 in whole degrees, channel 2 in tenths,
  // both held at their set points so the values are exact.
  void scanShowsLiveValuesAndGrids() {
    Window w;
    Ready(w, 2);
    w.Module.Image().SensorChannelParams[1].SensorType = 6;  // Pt100.0
    w.Module.Image().SetPair[1].SET_1 = 1234;
    w.Module.SetTemperature(1, 100.0);
    w.Module.SetTemperature(2, 123.4);
    w.Module.SetDigitalInput(1, true);
    w.Module.SetCrcErrorFlags(0b101);
    w.State.Record.Image.SensorChannelParams[1].SensorType = 6;

    QStringList toggles, counters, status0, status1, crc0, crc1;
    QList<QStringList> channels;
    QColor crcPixel;
    w.Op.OnEvents = [&](int n) {
      toggles << Toggle(w);
      counters << w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"))->text() + QLatin1Char('/') +
                      w.Get<QLabel>(QStringLiteral("L_HVRA_CommErrCount"))->text();
      if (n == 2) {
        for (int ch = 1; ch <= 4; ++ch) channels << ChannelLabels(w, ch);
        status0 = StatusColumn(w.Form, 0, 21);
        status1 = StatusColumn(w.Form, 1, 21);
        crc0 = CrcColumn(w.Form, 0);
        crc1 = CrcColumn(w.Form, 1);
        QVERIFY(!w.Get<QLabel>(QStringLiteral("L_HVRA_WatchMOoRTitleCh3"))->isEnabled());
        QVERIFY(w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"))->isVisibleTo(&w.Form));
        // The grid paints through the window's cell painter: CodeCRCErr set.
        auto* grid = w.Get<QTableWidget>(QStringLiteral("SG_HVRAStatusCRC"));
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        crcPixel = grid->viewport()->grab().toImage().pixelColor(cell.center().x(), cell.bottom() - 2);
        ClickToggle(w);
      }
    };
    ClickToggle(w);

    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(toggles, QStringList({"Stop|#008000", "Stop|#008000"}));
    QCOMPARE(counters, QStringList({"Scan Count: 1/Comm. Error Count: 0", "Scan Count: 2/Comm. Error Count: 0"}));
    QCOMPARE(channels.at(0), QStringList({"GOOD", "100", "100", "OFF", "---", "OFF", "---"}));
    QCOMPARE(channels.at(1), QStringList({"GOOD", "123.4", "123.4", "OFF", "---", "OFF", "---"}));
    QCOMPARE(channels.at(2), kDashLabels);
    QCOMPARE(channels.at(3), kDashLabels);
    QCOMPARE(status0.mid(0, 5), QStringList({"Input 1|none", "Input 2|none", "---|none", "Control 1|none",
                                             "Control 2|none"}));
    QCOMPARE(status0.mid(15, 6), QStringList({"SSR 1|none", "SSR 2|none", "SSR 3|none", "SSR 4|none", "---|none",
                                              "---|none"}));
    // Input 1 on, input 2 off, no third input; hysteresis 0 means PID; no
    // channels 3 and 4.
    QCOMPARE(status1.mid(0, 7), QStringList({"ON|#ff0000", "OFF|#c0c0c0", "---|#c0c0c0", "PID|#c0c0c0",
                                             "PID|#c0c0c0", "---|#c0c0c0", "---|#c0c0c0"}));
    QCOMPARE(crc0, QStringList({"CodeCRCErr|none", "CalibCRCErr|none", "DataCRCErr|none", "OutCRCErr|none",
                                "ModbusCRCErr|none", "SET12CRCErr|none", "CntCRCErr|none", "AlrCRCErr|none"}));
    QCOMPARE(crc1, QStringList({"1|#ff0000", "0|#008000", "1|#ff0000", "0|#008000", "0|#008000", "0|#008000",
                                "0|#008000", "0|#008000"}));
    QCOMPARE(crcPixel, QColor(255, 0, 0));

    // Channels 1 and 2 and the status words, at the module's own address; no more.
    for (const LoggedRequest& r : w.Module.RequestLog())
      if (r.Address != 0) QVERIFY(r.Register == 0x0000 || r.Register == 0x0100 || r.Register == 1024);

    // Stopped: toggle at rest, counters hidden, dashes, grids silver, port free.
    QCOMPARE(w.Form.Scan().ScanCount(), 2u);
    QCOMPARE(Toggle(w), QStringLiteral("Scan|") + kNeutral);
    QVERIFY(w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"))->isHidden());
    QVERIFY(w.Get<QLabel>(QStringLiteral("L_HVRA_CommErrCount"))->isHidden());
    QCOMPARE(ChannelLabels(w, 1), kDashLabels);
    QCOMPARE(StatusColumn(w.Form, 1, 3), QStringList({"---|#c0c0c0", "---|#c0c0c0", "---|#c0c0c0"}));
    QVERIFY(!w.Line.IsOpen());
    QVERIFY(!w.State.Link.PortOpen);
    QVERIFY(!w.State.Scanning);
    // The cycle's notes and frames are in the Messages memo.
    QVERIFY(Log(w).contains(QStringLiteral("Load Sensor Channel Params for CH:2\n")));
    QVERIFY(Log(w).contains(QStringLiteral("Load Input/Output States\n")));
    QVERIFY(Log(w).contains(QStringLiteral("Tx > 0B 04 01 00 00 08 ")));
  }

  void faultySensorShowsBadInRed() {
    Window w;
    Ready(w, 1);
    w.Module.SetSensorFault(1, true);
    QStringList labels;
    QColor colour;
    w.Op.OnEvents = [&](int) {
      labels = ChannelLabels(w, 1);
      colour = w.Get<QLabel>(QStringLiteral("L_HVRA_WatchMOoRTitleCh1"))->palette().color(QPalette::WindowText);
      ClickToggle(w);
    };
    ClickToggle(w);
    QCOMPARE(labels, QStringList({"BAD", "---", "---", "---", "---", "---", "---"}));
    QCOMPARE(colour, QColor(255, 0, 0));
    QCOMPARE(w.Get<QLabel>(QStringLiteral("L_HVRA_WatchMOoRTitleCh1"))->palette().color(QPalette::WindowText),
             QColor(Qt::black));
  }

  // The module goes silent after two cycles and answers again from the sixth.
  void moduleStopsAnsweringAndRecovers() {
    Window w;
    Ready(w, 1);
    w.Module.SetTemperature(1, 100.0);
    QStringList toggles, counters, firstLabels;
    QList<QStringList> status;
    w.Op.OnEvents = [&](int n) {
      toggles << Toggle(w);
      counters << w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"))->text() + QLatin1Char('/') +
                      w.Get<QLabel>(QStringLiteral("L_HVRA_CommErrCount"))->text();
      firstLabels << ChannelLabels(w, 1).first() + QLatin1Char('/') + ChannelLabels(w, 1).at(1);
      status << StatusColumn(w.Form, 1, 2);
      if (n == 2) w.Module.ArmFault({FaultKind::NoReply, FaultRepeat::Always});
      if (n == 5) w.Module.ClearFaults();
      if (n == 6) ClickToggle(w);
    };
    ClickToggle(w);

    QCOMPARE(BoxLines(w.Op), QStringList{});
    // A failing scan blinks: red after an odd count of cycles, neutral after an even one.
    QCOMPARE(toggles, QStringList({"Stop|#008000", "Stop|#008000", "Stop|" + kNeutral, "Stop|#ff0000",
                                   "Stop|" + kNeutral, "Stop|#008000"}));
    QCOMPARE(counters, QStringList({"Scan Count: 1/Comm. Error Count: 0", "Scan Count: 2/Comm. Error Count: 0",
                                    "Scan Count: 3/Comm. Error Count: 1", "Scan Count: 4/Comm. Error Count: 2",
                                    "Scan Count: 5/Comm. Error Count: 3", "Scan Count: 6/Comm. Error Count: 3"}));
    QCOMPARE(firstLabels, QStringList({"GOOD/100", "GOOD/100", "---/---", "---/---", "---/---", "GOOD/100"}));
    QCOMPARE(status.at(2), QStringList({"---|#c0c0c0", "---|#c0c0c0"}));
    QCOMPARE(status.at(5), QStringList({"OFF|#c0c0c0", "OFF|#c0c0c0"}));
    QVERIFY(Log(w).contains(QStringLiteral("---> Error...")));
  }

  // What happens between two cycles ends the scan after that cycle.
  void scanEndsAfterTheCycle_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("second click") << "click" << QStringList{};
    QTest::newRow("an edit") << "edit" << QStringList{};
    QTest::newRow("an edit, then a click") << "edit+click" << QStringList{kSync};
    QTest::newRow("Clear") << "clear" << QStringList{};
    QTest::newRow("closing the window") << "close" << QStringList{};
  }
  void scanEndsAfterTheCycle() {
    QFETCH(QString, action);
    QFETCH(QStringList, boxes);
    Window w;
    Ready(w, 1);
    bool heldAfterAction = true;
    w.Op.OnEvents = [&](int n) {
      if (n != 2) return;
      if (action.startsWith(QLatin1String("edit"))) w.Get<QSpinBox>(QStringLiteral("SE_DeviceAddress"))->setValue(17);
      if (action.endsWith(QLatin1String("click"))) ClickToggle(w);
      if (action == QLatin1String("clear")) w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
      if (action == QLatin1String("close")) w.Form.close();
      heldAfterAction = w.Line.IsOpen();
    };
    ClickToggle(w);

    // A re-initialisation or the window closing releases the port at once,
    // before the loop sees the stop; a click or an edit leaves that to the loop.
    const bool releasesAtOnce = action == QLatin1String("clear") || action == QLatin1String("close");
    QCOMPARE(heldAfterAction, !releasesAtOnce);
    QCOMPARE(w.Op.EventCalls, 2);
    QCOMPARE(w.Form.Scan().ScanCount(), 2u);
    QCOMPARE(BoxLines(w.Op), boxes);
    QVERIFY(!w.Form.Scan().Running());
    QVERIFY(!w.State.Scanning);
    QVERIFY(!w.Line.IsOpen());
    QVERIFY(!w.State.Link.PortOpen);
    QCOMPARE(Toggle(w), QStringLiteral("Scan|") + kNeutral);
    QVERIFY(w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"))->isHidden());
    QCOMPARE(w.Form.isVisible(), action != QLatin1String("close"));
    if (action == QLatin1String("clear")) QCOMPARE(w.State.Record.DeviceId, 0);

    // Until a download or upload the next start only asks for one.
    if (action.startsWith(QLatin1String("edit"))) {
      w.Op.Boxes.clear();
      const size_t opens = w.Line.Opens().size();
      ClickToggle(w);
      QCOMPARE(BoxLines(w.Op), QStringList{kSync});
      QCOMPARE(w.Line.Opens().size(), opens);
    }
  }

  void startRefusals_data() {
    QTest::addColumn<int>("moduleType");
    QTest::addColumn<bool>("synchronised");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("not synchronised") << 1 << false << QStringList{kSync};
    QTest::newRow("another model answers")
        << 2 << true
        << QStringList{"Error: Wrong device. Device ID mismatch...", "Error: Device COM Port error. Scanning failed..."};
  }
  void startRefusals() {
    QFETCH(int, moduleType);
    QFETCH(bool, synchronised);
    QFETCH(QStringList, boxes);
    Window w;
    Ready(w, 1);
    w.Module = SimulatedModule(static_cast<uint16_t>(moduleType), 115);
    w.State.ConfigNotSynchronised = !synchronised;
    ClickToggle(w);
    QCOMPARE(BoxLines(w.Op), boxes);
    QCOMPARE(w.Op.EventCalls, 0);
    QCOMPARE(Toggle(w), QStringLiteral("Scan|#c0c0c0"));  // as designed: no scan ever ran
    QVERIFY(!w.Line.IsOpen());
  }

  // Leaving the Watch tab forgets the live values; coming back shows dashes
  // until the next good cycle.
  void leavingTheWatchTabClearsTheLiveValues() {
    Window w;
    Ready(w, 1);
    w.Module.SetTemperature(1, 100.0);
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    QStringList seen;
    w.Op.OnEvents = [&](int n) {
      seen << ChannelLabels(w, 1).at(1);
      if (n == 1) {
        tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_MODBUS")));
        QVERIFY(!w.State.IoStatusValid);
        tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVRWatch")));
        seen << ChannelLabels(w, 1).at(1);
      }
      if (n == 2) ClickToggle(w);
    };
    ClickToggle(w);
    QCOMPARE(seen, QStringList({"100", "---", "100"}));
  }

  // A cycle repaints what it changed and nothing else. With steady readings
  // the labels, the toggle and the grids hold after the first cycles, and
  // only the scan counter is painted again; behind another page nothing of
  // the Watch page is painted at all, and it is up to date when it comes to
  // the front.
  void cyclesRepaintOnlyWhatChanged_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("painted");
    QTest::newRow("Watch page") << "TS_HVRWatch" << QStringList{"L_HVRA_ScanCount"};
    QTest::newRow("Messages page") << "TS_Messages" << QStringList{};
  }
  void cyclesRepaintOnlyWhatChanged() {
    QFETCH(QString, page);
    QFETCH(QStringList, painted);
    Window w;
    Ready(w, 2);
    w.Module.SetTemperature(1, 60.0);
    w.Module.SetTemperature(2, 80.0);
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    tabs->setCurrentWidget(w.Get<QWidget>(page));
    PagePaints paints(w.Get<QWidget>(QStringLiteral("TS_HVRWatch")));
    QStringList seen;
    w.Op.OnEvents = [&](int n) {
      QCoreApplication::processEvents();
      if (n == 3) paints.Names.clear();  // the first cycles brought the values
      if (n < 8) return;
      seen = paints.Names;
      tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVRWatch")));
      seen << w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"))->text() << ChannelLabels(w, 2).at(1);
      ClickToggle(w);
    };
    ClickToggle(w);
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(seen, painted + QStringList({"Scan Count: 8", "80"}));
  }

  void netInPanels_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("allOn");
    QTest::newRow("eight inputs") << 1 << 0x00FF;
    QTest::newRow("ten inputs") << 3 << 0x03FF;
  }
  void netInPanels() {
    QFETCH(int, model);
    QFETCH(int, allOn);
    Window w;
    w.NewModel(model);
    auto* panel3 = w.Get<QLabel>(QStringLiteral("TP_ContactNetIn3"));
    QTest::mouseClick(panel3, Qt::LeftButton);
    QCOMPARE(w.State.NetInBits, 0x0004);
    QCOMPARE(panel3->text(), QStringLiteral("NetIn3 ON"));
    QCOMPARE(Background(w, "TP_ContactNetIn3"), QColor(255, 0, 0));
    QTest::mouseClick(panel3, Qt::LeftButton);
    QCOMPARE(w.State.NetInBits, 0);
    QCOMPARE(panel3->text(), QStringLiteral("NetIn3 OFF"));
    QCOMPARE(Background(w, "TP_ContactNetIn3"), kNeutralSystemColour);

    // All ON / All OFF stop at the model's count; inputs above it keep their state.
    w.State.NetInBits = 0x0200;
    w.Get<QAbstractButton>(QStringLiteral("TB_NetInAllON"))->click();
    QCOMPARE(w.State.NetInBits, allOn | 0x0200);
    QCOMPARE(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn8"))->text(), QStringLiteral("NetIn8 ON"));
    w.Get<QAbstractButton>(QStringLiteral("TB_NetInAllOFF"))->click();
    QCOMPARE(w.State.NetInBits, model == 1 ? 0x0200 : 0);
    QCOMPARE(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn1"))->text(), QStringLiteral("NetIn1 OFF"));
    QVERIFY(!w.State.UnsavedChanges);  // the contacts are not part of the configuration
  }

  // The Messages view keeps the newest 100,000 lines.
  void logKeepsTheNewestLines() {
    Window w;
    w.NewModel(1);
    const int total = TrafficLogView::kMaxLogLines + 5;
    for (int i = 1; i <= total; ++i) w.Form.Link().LogLine("line " + std::to_string(i));
    QCoreApplication::processEvents();
    const TrafficLogRing& lines = w.Form.LogMemoRef->Lines();
    QCOMPARE(lines.Size(), size_t{100000});
    QCOMPARE(lines.Line(0), std::string_view("line 6"));
    QCOMPARE(lines.Line(lines.Size() - 1), std::string_view("line 100005"));

    // Clear empties the memo, lines not yet shown included.
    w.Form.Link().LogLine("pending");
    w.Get<QAbstractButton>(QStringLiteral("BT_ClearDebug"))->click();
    QCOMPARE(Log(w), QString());
    w.Form.Link().LogLine("after");
    QCOMPARE(Log(w), QStringLiteral("after"));
  }
};

QTEST_MAIN(WatchWindowTests)
#include "WatchWindowTests.moc"
