// A round trip through the real window, the real termios layer and the
// simulated module served on a pseudo-terminal (COM1 leads there through the
// data folder's port map): edit every page, download, clear, upload, compare,
// save and reopen; then a download that moves the module to another address
// and 38400 baud, and an upload that finds it there.
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QSpinBox>
#include <QTimeEdit>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>
#include <unistd.h>

#include "AppSettings.h"
#include "FileDialogs.h"
#include "PosixSerialPort.h"
#include "PtyServer.h"
#include "SystemClock.h"
#include "ServedModule.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

}  // namespace

// Drives one main window by triggering its menu actions and setting its named controls, while a
// served SimulatedModule answers at the far end of the line. The shared state carries the edited
// record and the link settings, so results are read there, in the module and in the widgets. The
// copy taken after the first download is the reference that the upload and the reopened file must
// match byte for byte. The steps build on one another: a transfer is triggered, waited for and
// checked by its message boxes, and the box list is emptied before the next transfer.
class TransferPtyWindowTests : public QObject {
  Q_OBJECT

  template <typename W>
  W* Get(TMainForm& form, const char* name) {
    // findChild gives null when the name is missing or the control is of another type than W.
    // qFatal then ends the process, so callers can use the pointer without a check of their own.
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    if (!w) qFatal("no control named %s", name);
    return w;
  }

 private slots:
  void roundTripOverAPseudoTerminal() {
    SimulatedModule module(2, 115);
    ServedModule served(module);
    std::string error;
    // A machine that can't offer a pseudo-terminal skips the test instead of failing it. QSKIP
    // returns from the function, so nothing below runs without a line.
    if (!served.Start(error)) QSKIP(qPrintable(QStringLiteral("no pseudo-terminal here: ") + QString::fromStdString(error)));

    // The program's folder with its data folder and port map: every
    // re-initialisation (Clear, a failed upload) reads them again.
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    const QString dataFolder = DataFolderOf(programDir);
    QVERIFY(MapCom1(dataFolder, served.Path()));

    // These objects are handed to the form below, so they are declared before it: locals are
    // destroyed in reverse order and the form goes first.
    SharedState state;
    QELLanguages texts;
    RecordingOperator op;
    PosixSerialPort port;
    SystemClock clock;
    ScriptedDialogs dialogs;
    // Save As and Open further down both get this path, so the file read back is the one just
    // saved.
    dialogs.Otherwise = QDir(dataFolder).filePath(QStringLiteral("roundtrip.qel")).toStdString();
    TMainForm form(state, op, texts, port, clock);
    form.SetProgramFile(std::filesystem::path(programDir.path().toStdString()) / "vantoro");
    form.SetFileDialogs(&dialogs);
    form.show();
    form.findChild<QAction*>(QStringLiteral("MI_HVRA2T"))->trigger();
    QCOMPARE(state.Record.DeviceId, uint16_t{2});

    // Every page: set points, sensor types, PID times, alarms, output sources, Modbus settings.
    Get<QDoubleSpinBox>(form, "FS_HVRSET_1_Channel1")->setValue(123);
    Get<QDoubleSpinBox>(form, "FS_HVRSET_2_Channel2")->setValue(77);
    Get<QComboBox>(form, "CB_HVRSensorType_Ch1")->setCurrentIndex(1);
    Get<QComboBox>(form, "CB_HVRSensorType_Ch2")->setCurrentIndex(2);
    Get<QComboBox>(form, "CB_HVRFunction_Ch2")->setCurrentIndex(1);
    Get<QSpinBox>(form, "SP_HVRPbc_Ch1")->setValue(42);
    Get<QSpinBox>(form, "SP_HVRCt_Ch2")->setValue(9);
    Get<QTimeEdit>(form, "DTP_HVRti_Ch1")->setTime(QTime(0, 7, 30));
    Get<QTimeEdit>(form, "DTP_HVRtd_Ch2")->setTime(QTime(0, 2, 15));
    Get<QSpinBox>(form, "SP_HVRALR_2_ChNo")->setValue(2);
    Get<QDoubleSpinBox>(form, "FS_HVRAbsAlr_1_SET")->setValue(250);
    Get<QDoubleSpinBox>(form, "FS_HVRAHys_3")->setValue(4);
    Get<QComboBox>(form, "CB_HVRALRType_4")->setCurrentIndex(3);
    Get<QComboBox>(form, "CB_HVRAxxx_Output_RLY1")->setCurrentIndex(2);
    Get<QComboBox>(form, "CB_HVRAxxx_Output_SSR4")->setCurrentIndex(1);
    Get<QSpinBox>(form, "SE_ResponseDelay")->setValue(4);
    // 0x0081 has bits 0 and 7 set. They are put into the state directly, and the check after the
    // upload expects the same value.
    state.NetInBits = 0x0081;  // the NetIn test panels
    QVERIFY(state.UnsavedChanges);
    QCOMPARE(BoxLines(op), QStringList{});

    form.findChild<QAction*>(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(form);
    QCOMPARE(BoxLines(op), QStringList{"Information: Download successfully completed..."});
    QVERIFY(!state.ConfigNotSynchronised);
    // A download brings editor and module into step but saves no file, so the unsaved mark stays.
    // After the upload further down both flags are clear.
    QVERIFY(state.UnsavedChanges);
    QVERIFY(!port.IsOpen());
    const ConfigRecord downloaded = state.Record;
    QCOMPARE(module.Image().SetPair[0].SET_1, downloaded.Image.SetPair[0].SET_1);
    op.Boxes.clear();

    op.Answers = {true};
    form.findChild<QAction*>(QStringLiteral("MI_ClearEntry"))->trigger();
    // Clear must really alter the image. If it didn't, the byte comparison after the upload would
    // pass even when nothing had been transferred.
    QVERIFY(std::memcmp(&state.Record.Image, &downloaded.Image, sizeof downloaded.Image) != 0);
    op.Boxes.clear();

    form.findChild<QAction*>(QStringLiteral("MI_UploadFromDevice"))->trigger();
    AwaitLine(form);
    QCOMPARE(BoxLines(op), QStringList{"Information: Upload successfully completed..."});
    QCOMPARE(state.Record.DeviceId, downloaded.DeviceId);
    QCOMPARE(state.Record.FirmwareRev, downloaded.FirmwareRev);
    QVERIFY(std::memcmp(&state.Record.Image, &downloaded.Image, sizeof downloaded.Image) == 0);
    QCOMPARE(state.NetInBits, uint16_t{0x0081});
    QVERIFY(!state.UnsavedChanges);
    QVERIFY(!state.ConfigNotSynchronised);
    // The window shows what came back.
    QCOMPARE(Get<QDoubleSpinBox>(form, "FS_HVRSET_1_Channel1")->value(), 123.0);
    QCOMPARE(Get<QTimeEdit>(form, "DTP_HVRti_Ch1")->time(), QTime(0, 7, 30));
    op.Boxes.clear();

    form.findChild<QAction*>(QStringLiteral("MI_FileSaveAs"))->trigger();
    QCOMPARE(BoxLines(op), QStringList{});
    op.Answers = {true};
    form.findChild<QAction*>(QStringLiteral("MI_ClearEntry"))->trigger();
    form.findChild<QAction*>(QStringLiteral("MI_FileOpen"))->trigger();
    QCOMPARE(BoxLines(op), QStringList{});
    QVERIFY(std::memcmp(&state.Record.Image, &downloaded.Image, sizeof downloaded.Image) == 0);
    QCOMPARE(state.Record.DeviceId, uint16_t{2});

    // The module moves to address 33 and 38400 baud with the last block of a download.
    Get<QSpinBox>(form, "SE_DeviceAddress")->setValue(33);
    // Index 2 selects 38400 baud, as the module's line shows once the download has ended.
    Get<QComboBox>(form, "CB_BaudRate")->setCurrentIndex(2);
    form.findChild<QAction*>(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(form);
    QCOMPARE(BoxLines(op), QStringList{"Information: Download successfully completed..."});
    QCOMPARE(module.Address(), uint8_t{33});
    QCOMPARE(module.Line()->Baud, 38400);
    op.Boxes.clear();

    op.Answers = {true};
    form.findChild<QAction*>(QStringLiteral("MI_ClearEntry"))->trigger();
    op.Boxes.clear();
    op.StatusTexts.clear();
    form.findChild<QAction*>(QStringLiteral("MI_UploadFromDevice"))->trigger();
    AwaitLine(form);
    QCOMPARE(BoxLines(op), QStringList{"Information: Upload successfully completed..."});
    // The new address and speed must show up in the link settings as well as in the uploaded
    // image; the address control has to follow too.
    QCOMPARE(state.Link.DeviceAddress, 33);
    QCOMPARE(state.Link.LastBaudIndex, 2);
    QCOMPARE(state.Record.Image.ModbusParams.DeviceAddressSetting, int16_t{33});
    QCOMPARE(state.Record.Image.ModbusParams.BaudRateIndex, int16_t{2});
    QCOMPARE(Get<QSpinBox>(form, "SE_DeviceAddress")->value(), 33);
    QVERIFY(!port.IsOpen());
    QVERIFY(!state.Link.PortOpen);
  }
};

QTEST_MAIN(TransferPtyWindowTests)
#include "TransferPtyWindowTests.moc"
