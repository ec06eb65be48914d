// The real window over each network line, the port map leading COM1 to the
// address: download, clear, upload and a short watch scan against the
// simulated module behind raw TCP, behind ser2net as an RFC 2217 server, and
// behind a simulated Modbus TCP gateway.
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "../support/RemoteModule.h"
#include "../support/ScriptedNetServer.h"
#include "AppSettings.h"
#include "NamedSerialPort.h"
#include "SystemClock.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

Q_DECLARE_METATYPE(qel::test::Transport)

class NetworkWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void downloadUploadAndWatch_data() {
    QTest::addColumn<Transport>("via");
    QTest::addColumn<int>("foundAt");  // the search's attempt: the line settings reach the module only through RFC 2217
    QTest::newRow("tcp") << Transport::RawTcp << 1;
    QTest::newRow("rfc2217") << Transport::Rfc2217 << 13;
    QTest::newRow("modbus-tcp") << Transport::ModbusTcp << 1;
  }

  void downloadUploadAndWatch() {
    QFETCH(Transport, via);
    QFETCH(int, foundAt);
    SimulatedModule module(1, 115);
    module.SetLine(2, 3);  // 38400 baud 8N2
    RemoteModule remote(module, via);
    std::string reason;
    if (!remote.Start(reason)) QSKIP(reason.c_str());

    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    QVERIFY(MapCom1(DataFolderOf(programDir), remote.PortName()));

    SharedState state;
    QELLanguages texts;
    RecordingOperator op;
    NamedSerialPort port;
    SystemClock clock;
    TMainForm form(state, op, texts, port, clock);
    form.SetProgramFile(std::filesystem::path(programDir.path().toStdString()) / "vantoro");
    form.show();
    form.findChild<QAction*>(QStringLiteral("MI_HVRA1TP"))->trigger();
    form.findChild<QDoubleSpinBox*>(QStringLiteral("FS_HVRSET_1_Channel1"))->setValue(123);

    const QString found = QStringLiteral("Trying to connect to device... %1 / 13").arg(foundAt);
    const QString next = QStringLiteral("Trying to connect to device... %1 / 13").arg(foundAt + 1);
    form.findChild<QAction*>(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(form);
    QCOMPARE(BoxLines(op), QStringList{"Information: Download successfully completed..."});
    QVERIFY2(StatusLines(op).contains(found), qPrintable(StatusLines(op).join('|')));
    QVERIFY(!StatusLines(op).contains(next));
    QCOMPARE(module.Image().SetPair[0].SET_1, int16_t{123});
    // The download's last block moves the module to the new model's line, 19200 8E1.
    QCOMPARE(module.Line()->Baud, 19200);
    QVERIFY(!port.IsOpen());
    op.Boxes.clear();

    op.Answers = {true};
    form.findChild<QAction*>(QStringLiteral("MI_ClearEntry"))->trigger();
    QCOMPARE(form.findChild<QDoubleSpinBox*>(QStringLiteral("FS_HVRSET_1_Channel1"))->value(), 100.0);
    op.Boxes.clear();
    op.StatusTexts.clear();
    form.findChild<QAction*>(QStringLiteral("MI_UploadFromDevice"))->trigger();
    AwaitLine(form);
    QCOMPARE(BoxLines(op), QStringList{"Information: Upload successfully completed..."});
    QCOMPARE(form.findChild<QDoubleSpinBox*>(QStringLiteral("FS_HVRSET_1_Channel1"))->value(), 123.0);
    QCOMPARE(state.Record.Image.ModbusParams.BaudRateIndex, int16_t{1});
    QVERIFY(!state.ConfigNotSynchronised);
    op.Boxes.clear();

    const QStringList temperatures = ScanChannel1(form, op, 3);
    QCOMPARE(BoxLines(op), QStringList{});
    QCOMPARE(temperatures.size(), 3);
    for (const QString& t : temperatures) {
      bool number = false;
      t.toInt(&number);
      QVERIFY2(number, qPrintable(t));
    }
    QCOMPARE(form.Scan().CommErrorCount(), 0u);
    QVERIFY(!port.IsOpen());
    QVERIFY(!state.Link.PortOpen);
  }

  // COM1 led to a gateway's unit 0, a broadcast every module behind it would
  // take (its new address included): the download is the port error, and
  // nothing reaches the gateway.
  void broadcastUnitIsThePortError() {
    ScriptedNetServer gateway([](ScriptedNetServer::Connection& c) { c.WaitForClose(); });
    const std::string address = gateway.Name("modbus-tcp", "?unit=0");
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    QVERIFY(MapCom1(DataFolderOf(programDir), address));

    SharedState state;
    QELLanguages texts;
    RecordingOperator op;
    NamedSerialPort port;
    SystemClock clock;
    TMainForm form(state, op, texts, port, clock);
    form.SetProgramFile(std::filesystem::path(programDir.path().toStdString()) / "vantoro");
    form.show();
    form.findChild<QAction*>(QStringLiteral("MI_HVRA1TP"))->trigger();
    form.findChild<QAction*>(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(form);
    const QString why = QString::fromStdString(
        address + ": the unit id of a Modbus TCP gateway must be 1 to 247 (unit 0 is a broadcast that every module "
                  "behind the gateway would take).");
    QCOMPARE(BoxLines(op), (QStringList{"Error: Can not open COM port... " + why, "Error: Download failed. Try again..."}));
    QCOMPARE(gateway.Connections(), 0);
    QVERIFY(!port.IsOpen());
  }
};

QTEST_MAIN(NetworkWindowTests)
#include "NetworkWindowTests.moc"
