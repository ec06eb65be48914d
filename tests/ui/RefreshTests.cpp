// Refresh from the record: what each control shows, the flags each whole-record
// flow leaves, and records holding values the controls cannot take.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolTip>
#include <functional>

#include "UiTestSupport.h"
#include "ValueMark.h"

using namespace qel;
using namespace qel::test;

namespace {
using RecordEdit = std::function<void(ConfigRecord&)>;

// Every byte of the record goes in, so comparing two results also catches a change in a field the
// test never names. The bytes are copied; later edits of the record do not reach an earlier
// result.
QByteArray Bytes(const ConfigRecord& r) { return QByteArray(reinterpret_cast<const char*>(&r), sizeof r); }

// Opening a file: re-initialisation, the file's bytes into the record, the
// reset, the file's model, the record marked saved.
void OpenRecord(Window& w, const RecordEdit& file) {
  // The re-initialisation has to come first: the file's values are laid over a fresh record, and
  // badRecordIsShownButKept expects exactly the defaults plus those values afterwards.
  w.Form.ReGenarateForm();
  file(w.State.Record);
  w.Form.ResetForm();
  // The edits in these tests set DeviceId but not FirmwareRev, yet the record is expected to hold
  // the model's own revision once the model has been selected.
  w.Form.SelectMDevicexxx(w.State.Record.DeviceId, w.State.Record.FirmwareRev);
  // Last, so that nothing the reset or the model selection did to the controls is left counting as
  // the user's edit.
  w.Form.UIParamsSaved();
}

// What a control shows, as the user reads it.
QString Shown(const Window& w, const QString& name) {
  // QSpinBox, QDoubleSpinBox and QTimeEdit all derive from QAbstractSpinBox, so one cast covers
  // numbers and times, and text() gives them formatted, decimals included. A list without a
  // selection has index -1 and is told apart from one showing an empty text.
  QWidget* c = w.Get<QWidget>(name);
  if (auto* s = qobject_cast<QAbstractSpinBox*>(c)) return s->text();
  if (auto* l = qobject_cast<QComboBox*>(c)) return l->currentIndex() < 0 ? QStringLiteral("<none>") : l->currentText();
  return QStringLiteral("<unknown control>");
}
// The marked controls of the window, as "name=value held", in name order.
QStringList Marks(const Window& w) {
  // The search goes through the whole window, hidden controls and pages not in front included. An
  // empty held value means that the control is not marked.
  QStringList marks;
  for (const QWidget* c : w.Form.findChildren<QWidget*>())
    if (const QString held = UnshownValueOf(c); !held.isEmpty()) marks << c->objectName() + "=" + held;
  // findChildren follows the object tree; sorting lets a test compare with a fixed list wherever a
  // control sits in the window.
  marks.sort();
  return marks;
}

// The control as the user sees it has a red edge.
bool RedFrameAround(QWidget* control) {
  // Style changes and repaints still waiting in the event queue are handled before the control is
  // drawn.
  QCoreApplication::processEvents();
  // grab() renders the widget itself, so its page need not be in front.
  const QImage seen = control->grab().toImage();
  int red = 0;
  // Only the first and the last pixel row are looked at, and only pure red counts. For a control
  // 80 pixels wide that is 160 pixels, of which 80 must be red.
  for (int x = 0; x < seen.width(); ++x)
    for (const int y : {0, seen.height() - 1})
      if (seen.pixelColor(x, y) == QColor(255, 0, 0)) ++red;
  return red >= seen.width();  // most of the top and bottom edges
}
// With VANTORO_SCREENSHOTS set to a folder: the window with the page of
// `control` in front, and (on a real display) the screen around the control
// with its tooltip up, as the user sees them.
void Picture(Window& w, QWidget* control, const QString& name) {
  // Without the variable the function does nothing, so an ordinary run neither waits nor writes
  // pictures.
  const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOTS");
  if (folder.isEmpty()) return;
  auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
  // The page is found by asking which one contains the control, so the caller need not know its
  // index.
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->widget(i)->isAncestorOf(control)) tabs->setCurrentIndex(i);
  w.Form.activateWindow();
  // In a helper, a failing QVERIFY returns from the helper only: the test is recorded as failed,
  // but the caller runs on.
  QVERIFY(QTest::qWaitForWindowExposed(&w.Form));
  QTest::qWait(100);
  w.Form.grab().save(QDir(folder).filePath(name + QStringLiteral("-window.png")));
  const QPoint corner = control->mapToGlobal(QPoint(0, 0));
  // The tooltip is put up by hand under the middle of the control, as no mouse rests there to
  // raise it.
  QToolTip::showText(corner + QPoint(control->width() / 2, control->height()), control->toolTip(), control);
  QTest::qWait(400);
  // Starts 120 pixels left of the control and 40 above it, to take in its surroundings as well as
  // the tooltip below. With the control's corner at (500, 300), the area is 900 by 110 pixels from
  // (380, 260).
  const QRect around(corner - QPoint(120, 40), QSize(900, 110));
  // The tooltip is a window of its own, which grabbing the form would miss; window 0 stands for
  // the whole screen.
  const QPixmap seen = w.Form.screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height());
  if (QGuiApplication::platformName() == QLatin1String("xcb"))
    seen.save(QDir(folder).filePath(name + QStringLiteral("-tooltip.png")));
  QToolTip::hideText();
}
}  // namespace

// Lets a std::function travel through the test table: addColumn and QFETCH keep their values in a
// QVariant, which needs the type declared. It has to stand outside the namespace and ahead of its
// first use.
Q_DECLARE_METATYPE(RecordEdit)

class RefreshTests : public QObject {
  Q_OBJECT

 private slots:
  void openedRecordIsShown_data() {
    QTest::addColumn<RecordEdit>("file");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    auto row = [](const char* name, RecordEdit file, const char* control, const char* shown) {
      QTest::newRow(name) << file << QString::fromLatin1(control) << QString::fromUtf8(shown);
    };
    // Puts the model number in front of a row's own edit. `more` is captured by value because the
    // table runs the edit long after this function has returned.
    auto model2 = [](RecordEdit more) {
      return RecordEdit([more](ConfigRecord& r) {
        r.DeviceId = 2;
        more(r);
      });
    };
    // Takes channel numbers from 1, as the control names do, while the array counts from 0. The
    // return type is spelled out because a lambda would otherwise return a copy, and the edits
    // would be lost.
    auto ch = [](ConfigRecord& r, int n) -> SensorChannelParamsBlock& { return r.Image.SensorChannelParams[n - 1]; };
    // The sensor type decides the scale of the channel's temperatures: with type 7 the record
    // counts tenths, so 1234 reads 123.4.
    row("T/C J.0 SET 1 in tenths", model2([ch](ConfigRecord& r) { ch(r, 1).SensorType = 7, r.Image.SetPair[0].SET_1 = 1234; }),
        "FS_HVRSET_1_Channel1", "123.4");
    // Channel 2 keeps its default sensor type here, which counts whole degrees, so -55 is shown as
    // it is.
    row("whole degrees", model2([](ConfigRecord& r) { r.Image.SetPair[1].SET_2 = -55; }), "FS_HVRSET_2_Channel2", "-55");
    // The record holds seconds, the control shows minutes and seconds: 300 is 5 x 60, hence 05:00,
    // and 599 in the next row is 9 x 60 + 59.
    row("ti 300", model2([ch](ConfigRecord& r) { ch(r, 1).ti = 300; }), "DTP_HVRti_Ch1", "05:00");
    row("td 599", model2([ch](ConfigRecord& r) { ch(r, 2).td = 599; }), "DTP_HVRtd_Ch2", "09:59");
    // The ramp is in tenths whatever the sensor type: 25 reads 2.5 on this whole-degree channel,
    // and 3000 reads 300.0 on the tenths channel of the next row.
    row("ramp 25", model2([ch](ConfigRecord& r) { ch(r, 1).Ramp_C_t = 25; }), "FS_HVR_Ramp_C_t_Ch1", "2.5");
    row("ramp on a tenths channel", model2([ch](ConfigRecord& r) { ch(r, 2).SensorType = 8, ch(r, 2).Ramp_C_t = 3000; }),
        "FS_HVR_Ramp_C_t_Ch2", "300.0");
    row("hysteresis in tenths", model2([ch](ConfigRecord& r) { ch(r, 2).SensorType = 9, ch(r, 2).H_HYS = 5; }),
        "FS_HVR_H_HYS_Ch2", "0.5");
    row("alarm in its channel's tenths",
        model2([ch](ConfigRecord& r) { ch(r, 2).SensorType = 7, r.Image.AlarmBlockParams[2].ALR_ChNo = 2,
                                       r.Image.AlarmBlockParams[2].AbsAlr_SET = 4321; }),
        "FS_HVRAbsAlr_3_SET", "432.1");
    row("alarm type", model2([](ConfigRecord& r) { r.Image.AlarmBlockParams[3].ALRType = 6; }), "CB_HVRALRType_4",
        "minus Band");
    row("stop bits", model2([](ConfigRecord& r) { r.Image.ModbusParams.StopBitParityIndex = 3; }), "CB_StopBitParity",
        "2 Stop Bits, No Parity");
    row("baud rate", model2([](ConfigRecord& r) { r.Image.ModbusParams.BaudRateIndex = 2; }), "CB_BaudRate", "38400");
    row("SET 2 input", model2([ch](ConfigRecord& r) { ch(r, 2).SET_2_InputSelect = 2; }), "CB_HVRSET_2_InputSelect_Ch2",
        "Inp-2");
    row("channel 3 of a two-channel model still shown", model2([](ConfigRecord& r) { r.Image.SetPair[2].SET_1 = 321; }),
        "FS_HVRSET_1_Channel3", "321");
  }
  void openedRecordIsShown() {
    QFETCH(RecordEdit, file);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    Window w;
    OpenRecord(w, file);
    QCOMPARE(Shown(w, control), shown);
    QVERIFY(!w.State.UnsavedChanges);
    // Opening a file sends nothing to a module, so the record still counts as not synchronised
    // although it is saved.
    QVERIFY(w.State.ConfigNotSynchronised);
    QCOMPARE(BoxLines(w.Op), QStringList{});
    // Nothing to lose until the user edits.
    w.Item("MI_ClearEntry")->trigger();
    // Had the record counted as edited, this item would have asked the question that
    // flagsAfterEachFlow expects from it.
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  void outputCodeSelectsItsItem_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");
    // A code is not a position in the list. Code 9 is item 3 on model 2 but item 2 on model 1,
    // whose list lacks Control-2. A code the model does not offer falls back to item 0, the
    // dashes.
    QTest::newRow("model 2, Alarm-1") << 2 << 9 << 3 << "Alarm-1";
    QTest::newRow("model 1, Alarm-1") << 1 << 9 << 2 << "Alarm-1";
    QTest::newRow("model 4, NetIn-10") << 4 << 34 << 16 << "NetIn-10";
    QTest::newRow("model 1, Control-2 is not offered") << 1 << 2 << 0 << "---------";
    QTest::newRow("model 2, NetIn-10 is not offered") << 2 << 34 << 0 << "---------";
    for (int m = 1; m <= 4; ++m) QTest::newRow(qPrintable(QStringLiteral("model %1, code 5").arg(m))) << m << 5 << 0 << "---------";
    QTest::newRow("model 3, code 99") << 3 << 99 << 0 << "---------";
    QTest::newRow("model 4, negative code") << 4 << -1 << 0 << "---------";
  }
  void outputCodeSelectsItsItem() {
    QFETCH(int, model);
    QFETCH(int, code);
    QFETCH(int, item);
    QFETCH(QString, text);
    Window w;
    OpenRecord(w, [&](ConfigRecord& r) {
      // All ten words get the same code, so one expected item serves for each list checked below.
      r.DeviceId = static_cast<uint16_t>(model);
      for (int word = 0; word < 10; ++word) r.Image.OutputParams[word] = static_cast<int16_t>(code);
    });
    QStringList outputs = {"RLY1", "RLY4", "SSR1", "SSR4"};
    // Models 1 and 2 are checked without these two outputs.
    if (model >= 3) outputs << "RLY9" << "RLY10";
    for (const QString& o : outputs) {
      auto* list = w.Get<QComboBox>("CB_HVRAxxx_Output_" + o);
      QCOMPARE(list->currentIndex(), item);
      QCOMPARE(list->currentText(), text);
    }
    // Checks all ten words, also those whose list was not looked at: showing dashes must not
    // replace the code in the record.
    for (int word = 0; word < 10; ++word) QCOMPARE(Image(w).OutputParams[word], code);  // never written back
  }

  // Records from files and modules may hold anything: the refresh shows
  // something sensible, raises no box, sets no flag and writes nothing back.
  void badRecordIsShownButKept_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<RecordEdit>("file");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("held");  // the value the control's mark names; empty: not marked
    auto row = [](const char* name, int model, RecordEdit file, const char* control, const char* shown,
                  const char* held = "") {
      QTest::newRow(name) << model << file << QString::fromLatin1(control) << QString::fromUtf8(shown)
                          << QString::fromUtf8(held);
    };
    auto ch = [](ConfigRecord& r, int n) -> SensorChannelParamsBlock& { return r.Image.SensorChannelParams[n - 1]; };
    row("sensor type 12", 1, [ch](ConfigRecord& r) { ch(r, 1).SensorType = 12, r.Image.SetPair[0].SET_1 = 250; },
        "CB_HVRSensorType_Ch1", "<none>", "12");
    // An unknown sensor type is read as whole degrees: 250 stays 250 and does not become 25.0.
    // This control can show its value, so it carries no mark although the sensor list does.
    row("sensor type 12 reads whole degrees", 1, [ch](ConfigRecord& r) { ch(r, 1).SensorType = 12, r.Image.SetPair[0].SET_1 = 250; },
        "FS_HVRSET_1_Channel1", "250");
    row("sensor type -3", 2, [ch](ConfigRecord& r) { ch(r, 2).SensorType = -3; }, "CB_HVRSensorType_Ch2", "<none>", "-3");
    row("alarm channel 0", 1, [](ConfigRecord& r) { r.Image.AlarmBlockParams[0].ALR_ChNo = 0; }, "SP_HVRALR_1_ChNo", "1", "0");
    // The upper limit is the model's channel count: 40 is shown as 2 on model 2, while the mark
    // still names 40.
    row("alarm channel 40", 2, [](ConfigRecord& r) { r.Image.AlarmBlockParams[1].ALR_ChNo = 40; }, "SP_HVRALR_2_ChNo", "2", "40");
    // No channel 40 exists to take a scale from, so the alarm's values count as whole degrees and
    // 7 is shown as 7.
    row("alarm channel 40 reads whole degrees", 2,
        [](ConfigRecord& r) { r.Image.AlarmBlockParams[1].ALR_ChNo = 40, r.Image.AlarmBlockParams[1].AHys = 7; },
        "FS_HVRAHys_2", "7");
    // The alarm takes its scale from channel 2 even though the model has only one channel: type 7
    // counts tenths, so 4000 reads 400.0.
    row("alarm channel 2 on a one-channel model", 1,
        [ch](ConfigRecord& r) { ch(r, 2).SensorType = 7, r.Image.AlarmBlockParams[3].ALR_ChNo = 2,
                                r.Image.AlarmBlockParams[3].AbsAlr_SET = 4000; },
        "FS_HVRAbsAlr_4_SET", "400.0");
    row("alarm type 10", 1, [](ConfigRecord& r) { r.Image.AlarmBlockParams[2].ALRType = 10; }, "CB_HVRALRType_3", "<none>", "10");
    // The exception among the lists: an unknown output code shows the dashes item instead of no
    // selection, and the control is not marked.
    row("output code 99", 2, [](ConfigRecord& r) { r.Image.OutputParams[2] = 99; }, "CB_HVRAxxx_Output_RLY3", "---------");
    // The edit stops at its upper limit, and the mark has the real value. The next row does the
    // same at the lower end with -32768, the smallest value 16 bits can hold.
    row("SET 1 above its range", 1, [](ConfigRecord& r) { r.Image.SetPair[0].SET_1 = 9999; }, "FS_HVRSET_1_Channel1", "600", "9999");
    row("SET 2 below its range", 2, [](ConfigRecord& r) { r.Image.SetPair[1].SET_2 = -32768; }, "FS_HVRSET_2_Channel2", "-100", "-32768");
    row("address 0", 1, [](ConfigRecord& r) { r.Image.ModbusParams.DeviceAddressSetting = 0; }, "SE_DeviceAddress", "1", "0");
    row("baud index 7", 1, [](ConfigRecord& r) { r.Image.ModbusParams.BaudRateIndex = 7; }, "CB_BaudRate", "<none>", "7");
    row("line mode -1", 1, [](ConfigRecord& r) { r.Image.ModbusParams.StopBitParityIndex = -1; }, "CB_StopBitParity", "<none>", "-1");
    row("function 5", 1, [ch](ConfigRecord& r) { ch(r, 1).Function = 5; }, "CB_HVRFunction_Ch1", "<none>", "5");
    row("overshoot 9", 2, [ch](ConfigRecord& r) { ch(r, 2).Overshoot = 9; }, "CB_HVROvershoot_Ch2", "<none>", "9");
    row("SET 2 input 3 on a two-input model", 1, [ch](ConfigRecord& r) { ch(r, 1).SET_2_InputSelect = 3; },
        "CB_HVRSET_2_InputSelect_Ch1", "<none>", "3");
    // 5000 s is 83 x 60 + 20, more than the control can show: it stops at 59:59 and the mark reads
    // 83:20. In the next row the mark keeps the sign of a negative time.
    row("ti 5000 s", 1, [ch](ConfigRecord& r) { ch(r, 1).ti = 5000; }, "DTP_HVRti_Ch1", "59:59", "83:20");
    row("td negative", 1, [ch](ConfigRecord& r) { ch(r, 1).td = -5; }, "DTP_HVRtd_Ch1", "00:00", "-00:05");
    row("Ct 0", 1, [ch](ConfigRecord& r) { ch(r, 1).Ct = 0; }, "SP_HVRCt_Ch1", "1", "0");
    row("Sensor Offset below its range", 2, [ch](ConfigRecord& r) { ch(r, 1).SensorOffset = -10; },
        "FS_HVR_SensorOffset_Ch1", "0", "-10");
    // The mark uses the channel's scale, as the control does: -15 in tenths is named as -1.5.
    row("Sensor Offset below its range in tenths", 2,
        [ch](ConfigRecord& r) { ch(r, 2).SensorType = 7, ch(r, 2).SensorOffset = -15; }, "FS_HVR_SensorOffset_Ch2",
        "0.0", "-1.5");
    row("ramp above its range", 1, [ch](ConfigRecord& r) { ch(r, 1).Ramp_C_t = 3500; }, "FS_HVR_Ramp_C_t_Ch1",
        "300.0", "350.0");
  }
  void badRecordIsShownButKept() {
    QFETCH(int, model);
    QFETCH(RecordEdit, file);
    QFETCH(QString, control);
    QFETCH(QString, shown);
    QFETCH(QString, held);
    Window w;
    OpenRecord(w, [&](ConfigRecord& r) {
      r.DeviceId = static_cast<uint16_t>(model);
      file(r);
    });
    // The control is marked with the value it does not show.
    QCOMPARE(UnshownValueOf(w.Get<QWidget>(control)), held);
    // Built without the window: the defaults, the model with its revision, then the row's own
    // edit. Whatever else the window changed in its record shows up as a difference.
    ConfigRecord expected{};
    {
      SharedState fresh;
      ResetSharedState(fresh);
      fresh.Record.DeviceId = static_cast<uint16_t>(model);
      fresh.Record.FirmwareRev = ModelAt(model)->FirmwareRevision;
      file(fresh.Record);
      expected = fresh.Record;
    }
    QCOMPARE(Shown(w, control), shown);
    QCOMPARE(Bytes(w.State.Record), Bytes(expected));
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QVERIFY(!w.State.UnsavedChanges);

    // Refreshing again, switching language or port, or an edit elsewhere
    // leaves the value alone too.
    w.Form.Update_Content();
    w.Item("MI_English")->trigger();
    // The port is kept in the shared state, not in the record, so of these two choices only the
    // language is added to `expected` below.
    w.Item("MI_COM2")->trigger();
    QVERIFY(!w.State.UnsavedChanges);
    // A real edit, made in another control. It may write its own field only; writing back
    // everything shown would replace the kept value with the one on the screen.
    w.Get<QSpinBox>("SE_ResponseDelay")->setValue(99);
    expected.Image.ModbusParams.ResponseDelay = 99;
    expected.Language = 1;
    QCOMPARE(Bytes(w.State.Record), Bytes(expected));
    QCOMPARE(Shown(w, control), shown);
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(UnshownValueOf(w.Get<QWidget>(control)), held);
    // The text is the English one because MI_English was chosen above.
    if (!held.isEmpty())
      QCOMPARE(w.Get<QWidget>(control)->toolTip(),
               "Value held: " + held + ". This control cannot show it; it is kept until you change it.");
  }

  // Sensor Offset -10 uploaded from a model-2 module: the edit shows 0 (its
  // minimum), framed in red, its tooltip naming -10 in the window's
  // language; the record keeps -10. The mark goes when the user edits the
  // value, and when a later record holds one the edit can show.
  void aValueNoControlCanShowIsMarked() {
    // The program's folder holds the Turkish catalogue; the window starts in Turkish.
    QTemporaryDir programDir;
    const std::filesystem::path program = std::filesystem::path(programDir.path().toStdString()) / "vantoro";
    // The catalogue is in place before the window is built, as the tooltips compared below come
    // from it.
    std::filesystem::copy_file(std::filesystem::path(VANTORO_SOURCE_DIR) / "translations" / "vantoro.tr.po",
                               program.parent_path() / "vantoro.tr.po");
    Window w(program);
    w.Module = SimulatedModule(2, 115);
    w.Module.Image().SensorChannelParams[0].SensorOffset = -10;
    w.Item(QStringLiteral("MI_UploadFromDevice"))->trigger();
    // The menu item only starts the transfer; the results can be checked once the job has reported
    // back.
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op).size(), 1);
    const QString name = QStringLiteral("FS_HVR_SensorOffset_Ch1");
    auto* offset = w.Get<QDoubleSpinBox>(name);
    QCOMPARE(offset->text(), QStringLiteral("0"));
    QCOMPARE(Image(w).SensorChannelParams[0].SensorOffset, -10);
    QCOMPARE(Marks(w), QStringList{name + "=-10"});
    QVERIFY(RedFrameAround(offset));
    QCOMPARE(offset->toolTip(),
             QStringLiteral("Kayıtlı değer: -10. Bu kontrol bu değeri gösteremez; siz değiştirene kadar korunur."));
    Picture(w, offset, QStringLiteral("unshown-value-tr"));
    w.Item(QStringLiteral("MI_English"))->trigger();
    // A change of language keeps the mark and its frame, and words the tooltip anew.
    QCOMPARE(Marks(w), QStringList{name + "=-10"});
    QVERIFY(RedFrameAround(offset));
    QCOMPARE(offset->toolTip(),
             QStringLiteral("Value held: -10. This control cannot show it; it is kept until you change it."));
    Picture(w, offset, QStringLiteral("unshown-value-en"));

    // An edit: the edit's value is the record's now, and nothing is marked.
    offset->setFocus();
    // One step up starts from the 0 on the screen, not from the -10 held, so the record gets 1 and
    // not -9. Setting the value to 0 would not do as an edit: the control already stands at 0 and
    // would signal no change.
    QTest::keyClick(offset, Qt::Key_Up);
    QCOMPARE(Image(w).SensorChannelParams[0].SensorOffset, 1);
    QCOMPARE(Marks(w), QStringList{});
    QVERIFY(!RedFrameAround(offset));
    QCOMPARE(offset->toolTip(), QString());

    // Back out of range, then in range again by a later record.
    w.State.UnsavedChanges = false;
    w.Module.Image().SensorChannelParams[0].SensorOffset = -10;
    w.Item(QStringLiteral("MI_UploadFromDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(Marks(w), QStringList{name + "=-10"});
    w.Module.Image().SensorChannelParams[0].SensorOffset = 7;
    w.Item(QStringLiteral("MI_UploadFromDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(offset->text(), QStringLiteral("7"));
    QCOMPARE(Marks(w), QStringList{});
    QVERIFY(!RedFrameAround(offset));
  }

  // The designed defaults and every model's layout mark nothing.
  void nothingMarkedForTheDefaults() {
    Window w;
    QCOMPARE(Marks(w), QStringList{});
    // Each model starts from a re-initialised form, so nothing from the model before can cause or
    // hide a mark.
    for (int m = 1; m <= kModelCount; ++m) {
      w.Form.ReGenarateForm();
      w.NewModel(m);
      QCOMPARE(Marks(w), QStringList{});
    }
  }

  void checkMarksFollowLanguageAndPort_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("checked");
    QTest::newRow("Turkish, COM1") << 0 << 1 << QStringList{"MI_Turkish", "MI_COM1"};
    QTest::newRow("English, COM21") << 1 << 21 << QStringList{"MI_English", "MI_COM21"};
    // Neither value belongs to an item looked at below, so no check mark may be left over from the
    // start.
    QTest::newRow("unknown language and port") << 7 << 5 << QStringList{};
  }
  void checkMarksFollowLanguageAndPort() {
    QFETCH(int, language);
    QFETCH(int, port);
    QFETCH(QStringList, checked);
    Window w;
    // Set directly and not through the menu, where triggering an item could check it by itself:
    // here only the refresh can move the marks.
    w.State.Record.Language = static_cast<uint32_t>(language);
    w.State.ComPortNumber = port;
    w.Form.Update_Content();
    QStringList marks;
    // The items are asked in this fixed order, languages first, which is the order the expected
    // lists are written in.
    for (const char* item : {"MI_Turkish", "MI_English", "MI_COM1", "MI_COM2", "MI_COM3", "MI_COM4", "MI_COM20", "MI_COM21"})
      if (w.Item(QString::fromLatin1(item))->isChecked()) marks << QString::fromLatin1(item);
    QCOMPARE(marks, checked);
  }

  // One window goes through all the steps, each starting from the flags the last one left, so
  // their order matters. The two flags are independent: a refresh changes neither, an edit raises
  // both.
  void flagsAfterEachFlow() {
    Window w;
    QVERIFY(!w.State.UnsavedChanges && w.State.ConfigNotSynchronised);  // start
    w.NewModel(2);
    QVERIFY(!w.State.UnsavedChanges && w.State.ConfigNotSynchronised);  // New
    w.State.ConfigNotSynchronised = false;  // as after a successful download
    w.Form.Update_Content();
    QVERIFY(!w.State.UnsavedChanges && !w.State.ConfigNotSynchronised);  // a refresh is no edit
    // The number has to differ from the one shown, since a spin box signals only a real change.
    w.Get<QDoubleSpinBox>("FS_HVRSET_1_Channel2")->setValue(123);
    QVERIFY(w.State.UnsavedChanges && w.State.ConfigNotSynchronised);  // edit
    w.Form.Update_Content();
    QVERIFY(w.State.UnsavedChanges);  // a refresh does not forget the edit
    // The answer to the question Clear asks because of the edit above; without it the unsaved data
    // would not be given up.
    w.Op.Answers = {true};
    w.Item("MI_ClearEntry")->trigger();
    QVERIFY(!w.State.UnsavedChanges && w.State.ConfigNotSynchronised);  // Clear
    OpenRecord(w, [](ConfigRecord& r) { r.DeviceId = 4; });
    QVERIFY(!w.State.UnsavedChanges && w.State.ConfigNotSynchronised);  // Open
    // Just one question in the whole run: neither New nor the second refresh asked anything.
    QCOMPARE(BoxLines(w.Op), QStringList{"YesCancel: There is unsaved data. Do you really want to clear your unsaved data?"});
  }

  // An upload of a two-channel thermocouple model whose channel 2 holds a
  // resistance-thermometer type: the repair names the channel, and the
  // controls' ranges never write the window's old values into the new record.
  void uploadRepairsUnsupportedSensorTypes_data() {
    QTest::addColumn<int>("sensor2");
    QTest::addColumn<QStringList>("boxes");
    const QString repaired = QStringLiteral(
        "Warning: Channel 2; incompatible sensor setting detected, and automatically changed to default selection. "
        "Please review settings...");
    // Types 6 and 12 are both replaced with the same warning, one being a known type this model
    // does not take and the other no type at all. Type 8 is a thermocouple and stays.
    QTest::newRow("Pt100.0") << 6 << QStringList{repaired};
    QTest::newRow("type 12") << 12 << QStringList{repaired};
    QTest::newRow("T/C K.0 is kept") << 8 << QStringList{};
  }
  void uploadRepairsUnsupportedSensorTypes() {
    QFETCH(int, sensor2);
    QFETCH(QStringList, boxes);
    Window w;
    w.NewModel(1);
    // What the window shows before: channel 2 on T/C S at 1500, beyond T/C J's range.
    w.Get<QComboBox>("CB_HVRSensorType_Ch2")->setCurrentIndex(3);
    // The leftover to watch for: if a narrower range made the control write itself back, 1500 or
    // its cut-down value would land in the new record.
    w.Get<QDoubleSpinBox>("FS_HVRSET_1_Channel2")->setValue(1500);
    w.Form.UIParamsSaved();

    // From here the steps of an upload are made by hand: select the module's model, fill the
    // record, check each channel, then reset, select again and mark as saved.
    w.Form.SelectMDevicexxx(2, 115);
    // A reference into the window's record, so the checks at the end see whatever the form has
    // written there since.
    auto& image = w.State.Record.Image;  // as read from the module
    image.SensorChannelParams[1].SensorType = static_cast<int16_t>(sensor2);
    image.SetPair[1].SET_1 = 1000;
    // Channels are numbered from 1 here, and the count is that of the model just selected.
    for (int n = 1; n <= w.State.ChannelCount; ++n) w.Form.HVRAxxxCheckUploadedSensorType(n);
    QCOMPARE(BoxLines(w.Op), boxes);
    // A repair makes the record differ from what the module sent, so it counts as an unsaved
    // change; without one the flag stays down.
    QCOMPARE(w.State.UnsavedChanges, !boxes.isEmpty());
    w.Form.ResetForm();
    w.Form.SelectMDevicexxx(w.State.Record.DeviceId, w.State.Record.FirmwareRev);
    w.Form.UIParamsSaved();

    // A repaired channel gets type 0, a kept one its own type.
    QCOMPARE(image.SensorChannelParams[1].SensorType, boxes.isEmpty() ? sensor2 : 0);
    QCOMPARE(image.SetPair[1].SET_1, 1000);
    // The same 1000 in the record is shown in two ways. Type 8 counts tenths and gives 100.0. The
    // repaired type 0 counts whole degrees, where the control stops at 600 while the record keeps
    // 1000.
    QCOMPARE(Shown(w, "FS_HVRSET_1_Channel2"), boxes.isEmpty() ? QStringLiteral("100.0") : QStringLiteral("600"));
    QVERIFY(!w.State.UnsavedChanges);
  }

  void liveDisplaysShowDashesAfterARefresh() {
    Window w;
    w.NewModel(1);
    // The last of the nine values is set to 1 so that the refresh has something to take back: it
    // must be 0 afterwards, as IoStatusValid must be false.
    w.State.LiveChannelState[0] = {0, 253, 260, 0, 0, 0, 0, 0, 1};
    w.State.IoStatusValid = true;
    w.Form.Update_Content();
    QCOMPARE(w.State.LiveChannelState[0][8], 0);
    QVERIFY(!w.State.IoStatusValid);
    // Read as a property, so the test need not know the widget's class.
    QCOMPARE(w.Get<QWidget>("L_HVRA_WatchMeasTempTitleCh1")->property("text").toString(), QStringLiteral("---"));
    // Model 1 has a single channel, so the title of the second one is disabled.
    QVERIFY(!w.Get<QWidget>("L_HVRA_WatchMeasTempTitleCh2")->isEnabled());
  }
};

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is defined in a
// .cpp, so its moc code is included after it.
QTEST_MAIN(RefreshTests)
#include "RefreshTests.moc"
