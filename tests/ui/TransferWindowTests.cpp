// The window's transfer and command controls against the simulated module in
// process on a virtual clock: each menu item and button reaches the module and
// shows its boxes.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "TrafficLogView.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

// Plays one session through a Window fixture that holds the form, the module, the shared state and
// the recorded boxes. A refused restart comes first, then a download that puts editor and module
// in step, which the later commands rely on. Effects are checked on the module as well as in the
// boxes, and the box list is emptied between stages because it keeps growing.
class TransferWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void everyItemAndButtonTalksToTheModule() {
    Window w;
    w.NewModel(1);
    // Waits for the line after the click, so the checks that follow see the finished operation. It
    // looks up push buttons, which is why the NetIn label further down is clicked directly.
    const auto click = [&](const char* name) {
      QTest::mouseClick(w.Get<QPushButton>(QString::fromLatin1(name)), Qt::LeftButton);
      AwaitLine(w.Form);
    };

    // Commands first need the editor in step with the module.
    w.Item(QStringLiteral("MI_RestartDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList({"Error: Configuration in device may not be synchronized with editor. Download or "
                                      "Upload before starting a communication...",
                                      "Error: Operation failed..."}));
    // The refused command must not have restarted the module, whatever the boxes say.
    QCOMPARE(w.Module.RestartCount(), 0);
    w.Op.Boxes.clear();

    w.Item(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList{"Information: Download successfully completed..."});
    QVERIFY(!w.State.ConfigNotSynchronised);
    w.Op.Boxes.clear();

    click("BT_HVRxxxStartAutotuneCh1");
    QCOMPARE(BoxLines(w.Op), QStringList{"Information: Autotune Start message sent successfully..."});
    QVERIFY(w.Module.AutotuneActive(1));
    click("BT_HVRxxxCancelAutotuneCh1");
    // The start message is still in the list, so the last entry is compared.
    QCOMPARE(BoxLines(w.Op).last(), QStringLiteral("Information: Autotune Cancel message sent successfully..."));
    QVERIFY(!w.Module.AutotuneActive(1));
    QCoreApplication::processEvents();  // the log takes its lines once per event cycle
    QVERIFY(w.Form.LogMemoRef->toPlainText().contains(QStringLiteral("Send Autotune start command for Channel 1")));
    w.Op.Boxes.clear();

    // 0x0005 sets bits 0 and 2, so after the read NetIn1 shows ON and NetIn2, which is bit 1,
    // shows OFF.
    w.Module.SetNetInBits(0x0005);
    click("TB_READNetInsInDevice");
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(w.State.NetInBits, uint16_t{0x0005});
    QCOMPARE(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn1"))->text(), QStringLiteral("NetIn1 ON"));
    QCOMPARE(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn2"))->text(), QStringLiteral("NetIn2 OFF"));

    QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn2")), Qt::LeftButton);
    click("TB_SETNetInsInDevice");
    QCOMPARE(BoxLines(w.Op), QStringList{});
    // The click on NetIn2 turned on bit 1 in the editor: 0x0005 plus 0x0002 gives 0x0007, which
    // the set command passed to the module.
    QCOMPARE(w.Module.NetInBits(), uint16_t{0x0007});

    // Taken before the restart, which must leave the counter as it was.
    const int counter = w.State.Link.TxCounter;
    w.Item(QStringLiteral("MI_RestartDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList{"Information: Restart message sequence sent successfully..."});
    QCOMPARE(w.Module.RestartCount(), 1);
    QCOMPARE(w.State.Link.TxCounter, counter);
    w.Op.Boxes.clear();

    w.Item(QStringLiteral("MI_UploadFromDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList{"Information: Upload successfully completed..."});
    QVERIFY(!w.State.Link.PortOpen);
    QVERIFY(!w.Line.IsOpen());
    QVERIFY(!w.Form.DeviceOperationRunning());
  }
};

QTEST_MAIN(TransferWindowTests)
#include "TransferWindowTests.moc"
