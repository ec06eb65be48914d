// The real window with the real termios layer against the simulated module
// served on a pseudo-terminal: COM1 leads to the terminal through the data
// folder's port map; the device check, then a short scan with live values.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <thread>
#include <unistd.h>

#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "SystemClock.h"
#include "TrafficLogView.h"
#include "ServedModule.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

class WatchPtyWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void checkThenScanOverAPseudoTerminal() {
    SimulatedModule module(1, 115);
    module.SetTemperature(1, 100.0);  // at its set point: the value holds
    ServedModule served(module);
    std::string error;
    if (!served.Start(error)) QSKIP(qPrintable(QStringLiteral("no pseudo-terminal here: ") + QString::fromStdString(error)));

    SharedState state;
    QELLanguages texts;
    RecordingOperator op;
    PosixSerialPort port;
    SystemClock clock;
    TMainForm form(state, op, texts, port, clock);
    form.show();
    form.findChild<QAction*>(QStringLiteral("MI_HVRA1TP"))->trigger();

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(MapCom1(folder.path(), served.Path()));
    state.DataFolder = folder.path().toStdString();

    form.findChild<QAction*>(QStringLiteral("MI_Device_ID_Rev"))->trigger();
    AwaitLine(form);
    QCOMPARE(BoxLines(op), QStringList{"Information: VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : E"});
    QCOMPARE(StatusLines(op), QStringList({"Trying to connect to device...", "Trying to connect to device... 1 / 13", ""}));
    op.Boxes.clear();

    state.ConfigNotSynchronised = false;  // as after a download
    const QStringList temperatures = ScanChannel1(form, op, 3);
    QCOMPARE(BoxLines(op), QStringList{});
    QCOMPARE(temperatures, QStringList({"100", "100", "100"}));
    QCOMPARE(form.Scan().CommErrorCount(), 0u);
    QVERIFY(!port.IsOpen());
    QVERIFY(!state.Link.PortOpen);
    QCoreApplication::processEvents();
    QVERIFY(form.LogMemoRef->toPlainText().contains(QStringLiteral("Rx < 0B 04 10 00 00 00 64 ")));
  }
};

QTEST_MAIN(WatchPtyWindowTests)
#include "WatchPtyWindowTests.moc"
