// The window's transfer and command controls against the simulated module in
// process on a virtual clock: each menu item and button reaches the module and
// shows its boxes.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>

#include "ConfigFile.h"
#include "TrafficLogView.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

// Drives a real window by its menu items and buttons, waits with AwaitLine for the exchange to
// end, then compares three places: the boxes collected in w.Op, the window's State and the
// simulated module itself. The first test is one running sequence, where the download clears the
// flag that blocks commands and so lets the later steps through. The second runs once per language
// row and shows that a refused download leaves module and flag as they were. Boxes pile up until a
// test clears them, so an exact comparison also catches unexpected extra ones.
class TransferWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void everyItemAndButtonTalksToTheModule() {
    Window w;
    w.NewModel(1);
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
    // The refusal has to happen in the window: the boxes alone would not show that no restart
    // reached the module.
    QCOMPARE(w.Module.RestartCount(), 0);
    w.Op.Boxes.clear();

    w.Item(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList{"Information: Download successfully completed..."});
    // This cleared flag is what lets the same restart item succeed further down.
    QVERIFY(!w.State.ConfigNotSynchronised);
    w.Op.Boxes.clear();

    click("BT_HVRxxxStartAutotuneCh1");
    QCOMPARE(BoxLines(w.Op), QStringList{"Information: Autotune Start message sent successfully..."});
    QVERIFY(w.Module.AutotuneActive(1));
    click("BT_HVRxxxCancelAutotuneCh1");
    // The box from the start command is still in the list, so only the last one is compared.
    QCOMPARE(BoxLines(w.Op).last(), QStringLiteral("Information: Autotune Cancel message sent successfully..."));
    QVERIFY(!w.Module.AutotuneActive(1));
    QCoreApplication::processEvents();  // the log takes its lines once per event cycle
    QVERIFY(w.Form.LogMemoRef->toPlainText().contains(QStringLiteral("Send Autotune start command for Channel 1")));
    w.Op.Boxes.clear();

    // 0x0005 has bits 0 and 2 set, so after the read NetIn1 shows ON and NetIn2, bit 1, shows OFF.
    w.Module.SetNetInBits(0x0005);
    click("TB_READNetInsInDevice");
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(w.State.NetInBits, uint16_t{0x0005});
    QCOMPARE(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn1"))->text(), QStringLiteral("NetIn1 ON"));
    QCOMPARE(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn2"))->text(), QStringLiteral("NetIn2 OFF"));

    // The click on the label flips bit 1 in the window, and the SET button then sends it: 0x0005
    // with 0x0002 added gives 0x0007.
    QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn2")), Qt::LeftButton);
    click("TB_SETNetInsInDevice");
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(w.Module.NetInBits(), uint16_t{0x0007});

    // Taken just before the restart, because the earlier commands may have moved the counter; the
    // restart must leave it at this value.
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
    // The end of an operation must also release the line, seen both from the window's link state
    // and from the line itself.
    QVERIFY(!w.State.Link.PortOpen);
    QVERIFY(!w.Line.IsOpen());
    QVERIFY(!w.Form.DeviceOperationRunning());
  }

  // A file with a valid checksum whose every word is 0xFFFF, opened through
  // File > Open and downloaded: refused in one box naming the first value the
  // module does not take, before anything goes out on the line.
  void aSealedFileOfValuesTheModuleDoesNotTakeIsRefusedBeforeTheFirstWrite_data() {
    // Each row pairs a language with the full box text. The word 0xFFFF read as a signed 16-bit
    // number is -1, the value both texts name.
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("box");
    QTest::newRow("English") << false
                             << QStringLiteral("Error: The configuration holds a value the module does not accept: "
                                               "MODBUS / Device Address = -1. Nothing was written.");
    QTest::newRow("Turkish") << true
                             << QStringLiteral("Error: Yapılandırma, modülün kabul etmediği bir değer içeriyor: "
                                               "MODBUS / Cihaz Adresi = -1. Hiçbir şey yazılmadı.");
  }
  void aSealedFileOfValuesTheModuleDoesNotTakeIsRefusedBeforeTheFirstWrite() {
    QFETCH(bool, turkish);
    // In Turkish with the catalogue beside the program (the window starts so).
    QTemporaryDir programDir;
    const std::filesystem::path program = std::filesystem::path(programDir.path().toStdString()) / "vantoro";
    // The catalogue has to be in place before the window is constructed below, since the language
    // is chosen at its start.
    if (turkish)
      std::filesystem::copy_file(std::filesystem::path(VANTORO_SOURCE_DIR) / "translations" / "vantoro.tr.po",
                                 program.parent_path() / "vantoro.tr.po");
    Window w(program);
    if (!turkish) w.Item(QStringLiteral("MI_English"))->trigger();
    // The file is built from a separate state, so the window learns of these values only by
    // opening it.
    SharedState sealed;
    ResetSharedState(sealed);
    SelectModel(sealed, 1);
    // Filled after the reset and the model selection, so that neither can write over the 0xFFFF
    // words.
    std::memset(&sealed.Record.Image, 0xFF, sizeof sealed.Record.Image);
    const std::string path = QDir(programDir.path()).filePath(QStringLiteral("every-word-ffff.qel")).toStdString();
    RecordingOperator writer;
    QVERIFY(WriteConfigFile(sealed, writer, path));
    ScriptedDialogs dialogs;
    dialogs.Answers = {path};
    w.Form.SetFileDialogs(&dialogs);
    w.Item(QStringLiteral("MI_FileOpen"))->trigger();
    // The dialogs object is declared after the window and destroyed before it, so the form must
    // not keep the pointer.
    w.Form.SetFileDialogs(nullptr);
    // Opening the file raises no box, so the refusal checked below comes from the download.
    QCOMPARE(BoxLines(w.Op), QStringList{});
    // A copy of the module's registers, compared byte by byte after the refused download; the log
    // is emptied next so that it holds only what the download sends.
    const RegisterImage held = w.Module.Image();
    w.Module.ClearRequestLog();

    w.Item(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(w.Form);

    // Joining the boxes makes a second one fail the comparison too.
    QTEST(BoxLines(w.Op).join(QLatin1Char('\n')), "box");
    QVERIFY2(w.Module.RequestLog().empty(), "the line was used");
    QVERIFY(std::memcmp(&held, &w.Module.Image(), sizeof held) == 0);
    QVERIFY(w.State.ConfigNotSynchronised);
  }
};

QTEST_MAIN(TransferWindowTests)
#include "TransferWindowTests.moc"
