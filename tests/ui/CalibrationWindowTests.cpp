// The Calibration and Encoder pages on the real window against the simulated
// module: unlocking from the menu with the masked prompts, a calibration run
// driven by its panel and adjusters, the Encoder page's arming countdown and
// a command queued from its buttons during a scan.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTabWidget>

#include "PaintRecorder.h"
#include "ServiceCodes.h"
#include "UiTestSupport.h"
#include "model/ModuleConstants.h"

using namespace qel;
using namespace qel::test;

namespace {

std::string RandomCode(int length) {
  static const char kAlphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  for (int i = 0; i < length; ++i)
    code += kAlphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kAlphabet) - 1)];
  return code;
}

// Fresh codes for this run, hashed at the lowest cost into the window's data folder.
std::array<std::string, 3> WriteCodes(const Window& w) {
  const std::array<std::string, 3> codes = {RandomCode(8), RandomCode(8), RandomCode(10)};
  std::array<std::string, 3> hashes;
  for (int i = 0; i < 3; ++i) hashes[i] = HashServiceCode(codes[i], LowestServiceCodeCost()).value_or("");
  if (!WriteServiceFile(w.State.DataFolder, hashes).Ok()) qWarning("service file not written");
  return codes;
}

bool TabShown(const Window& w, const char* page) {
  auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
  return tabs->isTabVisible(tabs->indexOf(w.Get<QWidget>(QString::fromLatin1(page))));
}

// A model chosen from the menu, in step with a module of that model.
void Ready(Window& w, int model) {
  w.Module = SimulatedModule(static_cast<uint16_t>(model), 115);
  w.NewModel(model);
  w.State.ConfigNotSynchronised = false;
}

QString Panel(const Window& w) {
  auto* panel = w.Get<QLabel>(QStringLiteral("P_HVRCalibrationStartSaveButton"));
  return panel->text() + QLatin1Char('|') + panel->palette().color(QPalette::Window).name();
}

QStringList Measurements(const Window& w) {
  QStringList texts;
  for (const char* name : {"L_HVRCalibmVMeasurement", "L_HVRCalibOhmMeasurement", "L_HVRCalibCMeasurement"})
    texts << w.Get<QLabel>(QString::fromLatin1(name))->text();
  return texts;
}

QStringList EncoderBoxes(const Window& w) {
  QStringList texts;
  for (const char* name : {"TE_Encoder_mm_Down", "TE_Encoder_mm_Up", "TE_Encoder_mm_Destination",
                           "TE_Encoder_mm_Actual", "TE_EncoderPulseValue", "TE_EncoderPulseDownValue",
                           "TE_EncoderPulseUpValue", "TE_mmAltOfsetValue", "TE_mmUstOfsetValue"})
    texts << w.Get<QLineEdit>(QString::fromLatin1(name))->text();
  return texts;
}

QStringList EncoderGridColumn(TMainForm& form) {
  QStringList cells;
  for (int row = 0; row < 7; ++row) {
    const PaintedCell c =
        PaintCell([&](QPainter& p, const QRect& r) { form.SG_HVRAUstBaskiStatusDrawCell(p, 1, row, r); });
    cells << c.Text + QLatin1Char('|') + (c.Fill.isValid() ? c.Fill.name() : QStringLiteral("none"));
  }
  return cells;
}

void ClickPanel(Window& w, const char* name) {
  QTest::mouseClick(w.Get<QLabel>(QString::fromLatin1(name)), Qt::LeftButton);
  AwaitLine(w.Form);
}

}  // namespace

class CalibrationWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void unlockingShowsThePagesAtTheNextModelSelection() {
    Window w;
    const auto codes = WriteCodes(w);
    w.Op.PasswordAnswers = {codes[0], codes[1], codes[2]};
    w.Item(QStringLiteral("MI_Calibration"))->trigger();  // the encoder code: encoder mode, "Wrong Password..."
    w.Item(QStringLiteral("MI_Calibration"))->trigger();  // both calibration codes
    QCOMPARE(BoxLines(w.Op), (QStringList{QStringLiteral("Password: Calibration / Enter 1. Password:"),
                                      QStringLiteral("Error: Wrong Password..."),
                                      QStringLiteral("Password: Calibration / Enter 1. Password:"),
                                      QStringLiteral("Password: Calibration / Enter 2. Password:"),
                                      QStringLiteral("Information: Calibration is enabled...")}));
    QVERIFY(!TabShown(w, "TS_HVRCalibration"));
    w.NewModel(1);
    QVERIFY(TabShown(w, "TS_HVRCalibration"));
    QVERIFY(TabShown(w, "TS_HVREncoder"));
    QVERIFY(!w.Get<QWidget>(QStringLiteral("P_HVRAxxxEncoder"))->isEnabled());
    // With a model selected the item is offered no more.
    QVERIFY(!w.Item(QStringLiteral("MI_Calibration"))->isEnabled());
  }

  void withoutTheServiceFileNothingUnlocks() {
    Window w;
    w.Op.PasswordAnswers = {RandomCode(8), RandomCode(10)};
    w.Item(QStringLiteral("MI_Calibration"))->trigger();
    QCOMPARE(BoxLines(w.Op), (QStringList{QStringLiteral("Password: Calibration / Enter 1. Password:"),
                                      QStringLiteral("Error: Wrong Password...")}));
    w.NewModel(1);
    QVERIFY(!TabShown(w, "TS_HVRCalibration"));
    QVERIFY(!TabShown(w, "TS_HVREncoder"));
  }

  void calibrationRunFromThePanel_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("ohmRow");
    QTest::newRow("model 1") << 1 << true;
    QTest::newRow("model 2") << 2 << false;
  }
  void calibrationRunFromThePanel() {
    QFETCH(int, model);
    QFETCH(bool, ohmRow);
    Window w;
    w.State.CalibrationEnabled = true;
    Ready(w, model);
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVRCalibration")));
    auto* x10 = w.Get<QScrollBar>(QStringLiteral("SB_HVRCalibrationmVx10"));
    auto* ohm = w.Get<QScrollBar>(QStringLiteral("SB_HVRCalibrationOhmx1"));
    QStringList panels, shown;
    bool ohmEnabled = !ohmRow;
    w.Op.OnEvents = [&](int n) {
      panels << Panel(w);
      if (n == 3) {
        shown = Measurements(w);
        ohmEnabled = ohm->isEnabled();
        // Three clicks on the upper arrow of the mV x10 bar; the bar goes back to rest each time.
        for (int i = 0; i < 3; ++i) x10->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(x10->value(), 1);
        QCOMPARE(w.State.CalibrationAdjust[0], int16_t{30});
      }
      if (n == 5) ClickPanel(w, "P_HVRCalibrationStartSaveButton");
    };
    ClickPanel(w, "P_HVRCalibrationStartSaveButton");

    QCOMPARE(BoxLines(w.Op), QStringList{QStringLiteral("Information: New calibration data is saved sucessfully...")});
    QCOMPARE(w.Module.StoredCalibrationOffsets()[0], 30);
    QCOMPARE(panels.first(), QStringLiteral("Save Calibration|#ff0000"));
    QCOMPARE(Panel(w), QStringLiteral("Start Calibration|") + kNeutralSystemColour.name());
    QCOMPARE(ohmEnabled, ohmRow);
    // Readings with three, two and two decimals.
    QVERIFY2(shown[0].contains(QRegularExpression(QStringLiteral("^-?\\d+\\D\\d{3}$"))), qPrintable(shown[0]));
    QVERIFY2(shown[2].contains(QRegularExpression(QStringLiteral("^-?\\d+\\D\\d{2}$"))), qPrintable(shown[2]));
    QCOMPARE(Measurements(w), (QStringList{QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---")}));
    QVERIFY(!x10->isEnabled());
    QVERIFY(!w.Module.InCalibrationMode());
    QVERIFY(!w.State.Link.PortOpen);
    // Neither the command sequences nor the adjustment frames reach the traffic log.
    QCoreApplication::processEvents();
    const QString log = w.Form.LogMemoRef->toPlainText();
    QVERIFY2(!log.contains(QStringLiteral("Tx > ")), qPrintable(log));
  }

  void closingTheWindowDuringARunLeavesCalibrationMode() {
    Window w;
    w.State.CalibrationEnabled = true;
    Ready(w, 1);
    w.Op.OnEvents = [&](int n) {
      if (n == 4) w.Form.close();
    };
    ClickPanel(w, "P_HVRCalibrationStartSaveButton");
    QVERIFY(!w.Form.isVisible());
    QVERIFY(!w.Module.InCalibrationMode());
    QVERIFY(!w.Line.IsOpen());
    QVERIFY(BoxLines(w.Op).isEmpty());
  }

  void armingExpiresAfterSevenSeconds() {
    Window w;
    w.State.EncoderModeEnabled = true;
    Ready(w, 1);
    auto* radio = w.Get<QRadioButton>(QStringLiteral("RB_Encoder_mm_Down"));
    auto* spin = w.Get<QDoubleSpinBox>(QStringLiteral("FSE_Encoder_mm_Down"));
    auto* button = w.Get<QPushButton>(QStringLiteral("B_Encoder_mm_Down"));
    // The page's panel is disabled while no scan runs; the controls' own state counts here.
    auto* panel = w.Get<QWidget>(QStringLiteral("P_HVRAxxxEncoder"));
    QVERIFY(!spin->isEnabledTo(panel));
    radio->setChecked(true);
    QVERIFY(spin->isEnabledTo(panel) && button->isEnabledTo(panel));
    for (int tick = 1; tick < 70; ++tick) {
      w.Clock.Advance(100);
      w.Form.Timer1Timer();
    }
    QVERIFY(radio->isChecked());
    w.Clock.Advance(100);
    w.Form.Timer1Timer();
    QVERIFY(!radio->isChecked());
    QVERIFY(!spin->isEnabledTo(panel) && !button->isEnabledTo(panel));
    // Checking another radio button disarms the first one's controls.
    radio->setChecked(true);
    w.Get<QRadioButton>(QStringLiteral("RB_Encoder_mm_SETOffset"))->setChecked(true);
    QVERIFY(!spin->isEnabledTo(panel));
    QVERIFY(w.Get<QWidget>(QStringLiteral("L_UpOffset"))->isEnabledTo(panel));
  }

  // Slow cycles hold the event loop, so the window's timer ticks once per
  // cycle; the arming still ends 7 seconds after the click on the clock, and
  // a click on the setting button that arrives after that queues nothing.
  void armingLastsSevenSecondsOfTheClockDuringASlowScan() {
    Window w;
    w.State.EncoderModeEnabled = true;
    Ready(w, 1);
    w.Module.SetResponseDelay(200);
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVREncoder")));
    auto* radio = w.Get<QRadioButton>(QStringLiteral("RB_Encoder_mm_Down"));
    auto* button = w.Get<QPushButton>(QStringLiteral("B_Encoder_mm_Down"));
    int64_t armedAt = -1;
    QList<std::pair<int64_t, bool>> looks;  // time since arming, still armed
    w.Op.OnEvents = [&](int n) {
      if (n == 1) {
        QTest::mouseClick(radio, Qt::LeftButton);
        armedAt = w.Clock.NowMs();
        w.Module.ClearRequestLog();
        return;
      }
      const int64_t since = w.Clock.NowMs() - armedAt;
      if (since >= 7000 && looks.last().second) {
        // The user's click queued behind the cycle reaches the button first.
        QTest::mouseClick(button, Qt::LeftButton);
      }
      w.Form.Timer1Timer();  // the one tick the event loop delivers after the cycle
      looks.append({since, radio->isChecked()});
      if (since > 9000 && w.State.Scanning)
        QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton")), Qt::LeftButton);
    };
    QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton")), Qt::LeftButton);
    AwaitLine(w.Form);

    QVERIFY(looks.size() >= 4);
    QVERIFY2(looks[1].first - looks[0].first > 500, "the cycles are slow");
    for (const auto& [since, armed] : looks) QVERIFY2(armed == (since < 7000), qPrintable(QString::number(since)));
    for (const LoggedRequest& r : w.Module.RequestLog()) QVERIFY(r.Function != 16);
    QCOMPARE(w.State.EncoderCommand.Code, uint16_t{0});
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  void encoderCommandFromTheScan() {
    Window w;
    w.State.EncoderModeEnabled = true;
    Ready(w, 1);
    w.Module.SetEncoderVariable(0, 1234);
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVREncoder")));
    QStringList during;
    bool panelEnabled = false;
    w.Op.OnEvents = [&](int n) {
      if (n == 1) {
        during = EncoderBoxes(w);
        panelEnabled = w.Get<QWidget>(QStringLiteral("P_HVRAxxxEncoder"))->isEnabled();
        w.Get<QRadioButton>(QStringLiteral("RB_Encoder_mm_Up"))->setChecked(true);
        w.Get<QDoubleSpinBox>(QStringLiteral("FSE_Encoder_mm_Up"))->setValue(12.35);
        w.Module.ClearRequestLog();
        QTest::mouseClick(w.Get<QPushButton>(QStringLiteral("B_Encoder_mm_Up")), Qt::LeftButton);
        QVERIFY(!w.Get<QRadioButton>(QStringLiteral("RB_Encoder_mm_Up"))->isChecked());
      }
      // Call 2 is the button's own event processing; the scan stops after the cycle that executes the command.
      if (n == 3) QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton")), Qt::LeftButton);
    };
    QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton")), Qt::LeftButton);
    AwaitLine(w.Form);

    QVERIFY(panelEnabled);
    QCOMPARE(during[0], QStringLiteral("12,34"));
    std::vector<LoggedRequest> writes;
    for (const LoggedRequest& r : w.Module.RequestLog())
      if (r.Function == 16) writes.push_back(r);
    QCOMPARE(writes.size(), size_t{2});
    QCOMPARE(writes[0].Register, uint16_t{0x1102});
    QCOMPARE(writes[0].Values, std::vector<uint16_t>{1235});
    QCOMPARE(writes[1].Register, kRegEncoderCommand);
    QCOMPARE(writes[1].Values, std::vector<uint16_t>{2});
    // Stopped: dashes in every box, silver dashes in the grid, the panel disabled.
    QCOMPARE(EncoderBoxes(w), QStringList(9, QStringLiteral("---")));
    QCOMPARE(EncoderGridColumn(w.Form), QStringList(7, QStringLiteral("---|#c0c0c0")));
    QVERIFY(!w.Get<QWidget>(QStringLiteral("P_HVRAxxxEncoder"))->isEnabled());
  }
};

QTEST_MAIN(CalibrationWindowTests)
#include "CalibrationWindowTests.moc"
