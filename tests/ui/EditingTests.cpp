// Editing: every handler writes its word with its conversion and marks the
// record changed; sensor types, functions and alarm types reshape the
// dependent controls; refused sensor types and time limits.
#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTimeEdit>

#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {
// Index of a word inside the register image.
const RegisterImage kProbe{};
// The offset is a pointer difference counted in 16-bit words, so field must be a member of kProbe
// itself. A field of another image would give a meaningless number. The tables pass p.X, with p
// bound to kProbe, to name a word by its field rather than by a literal index.
int Word(const int16_t& field) {
  return static_cast<int>(&field - reinterpret_cast<const int16_t*>(&kProbe));
}
// The inverse of Word: reads the word at that index in a live image, so a data row can carry a
// plain int and still point at one field.
int16_t WordAt(const RegisterImage& image, int word) { return reinterpret_cast<const int16_t*>(&image)[word]; }

// Changes a control the way the user does: its value-changed signal fires.
void Change(const Window& w, const QString& name, const QVariant& value) {
  // Looked up as a plain QWidget because the name alone does not tell the control's class. The
  // QVERIFY2 here, like the QFAIL below, returns from Change only: the failure is recorded, but
  // the calling test goes on with its next line.
  QWidget* c = w.Get<QWidget>(name);
  QVERIFY2(c, qPrintable(name));
  // These setters emit their changed signal only when the value really changes. A value equal to
  // what the control already shows runs no handler, so a test must pick one that differs from the
  // new model's default.
  if (auto* s = qobject_cast<QSpinBox*>(c))
    s->setValue(value.toInt());
  else if (auto* d = qobject_cast<QDoubleSpinBox*>(c))
    d->setValue(value.toDouble());
  else if (auto* l = qobject_cast<QComboBox*>(c))
    l->setCurrentIndex(value.toInt());
  else if (auto* t = qobject_cast<QTimeEdit*>(c))
    t->setTime(value.toTime());
  else
    QFAIL(qPrintable(QStringLiteral("cannot change ") + name));
}

QDoubleSpinBox* Decimal(const Window& w, const QString& name) { return w.Get<QDoubleSpinBox>(name); }
}  // namespace

// Each test builds its own Window and calls NewModel first, so no edit carries over from one row
// to the next. Edits go in through the controls, and the checks read the register image, the state
// flags and the message boxes.
class EditingTests : public QObject {
  Q_OBJECT

 private slots:
  // Control names count channels and alarm blocks from 1, the arrays from 0: CB_HVRALRType_3
  // writes AlarmBlockParams[2]. Rows for channel 2 use model 2.
  void handlerWritesItsWord_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("expected");
    const RegisterImage& p = kProbe;
    // Streams the columns in the order declared above, which must stay in step. The value is a
    // QVariant so that one table can hold ints, doubles and times; Change converts it to suit the
    // control.
    auto row = [](const char* name, int model, const char* control, QVariant value, int word, int expected) {
      QTest::newRow(name) << model << QString::fromLatin1(control) << value << word << expected;
    };
    row("device address", 1, "SE_DeviceAddress", 17, Word(p.ModbusParams.DeviceAddressSetting), 17);
    row("baud rate", 1, "CB_BaudRate", 2, Word(p.ModbusParams.BaudRateIndex), 2);
    row("stop bits / parity", 1, "CB_StopBitParity", 3, Word(p.ModbusParams.StopBitParityIndex), 3);
    row("response delay", 1, "SE_ResponseDelay", 250, Word(p.ModbusParams.ResponseDelay), 250);
    row("SET 1 negative", 1, "FS_HVRSET_1_Channel1", -100.0, Word(p.SetPair[0].SET_1), -100);
    row("SET 2", 1, "FS_HVRSET_2_Channel1", 55.0, Word(p.SetPair[0].SET_2), 55);
    row("SET 1 of channel 2", 2, "FS_HVRSET_1_Channel2", 300.0, Word(p.SetPair[1].SET_1), 300);
    row("function", 1, "CB_HVRFunction_Ch1", 1, Word(p.SensorChannelParams[0].Function), 1);
    row("hysteresis", 1, "FS_HVR_H_HYS_Ch1", 5.0, Word(p.SensorChannelParams[0].H_HYS), 5);
    row("Ct", 1, "SP_HVRCt_Ch1", 20, Word(p.SensorChannelParams[0].Ct), 20);
    row("Pbc", 2, "SP_HVRPbc_Ch2", 75, Word(p.SensorChannelParams[1].Pbc), 75);
    // Times are stored in seconds: 12 min 30 s is 12 * 60 + 30 = 750.
    row("ti", 1, "DTP_HVRti_Ch1", QTime(0, 12, 30), Word(p.SensorChannelParams[0].ti), 750);
    row("td", 1, "DTP_HVRtd_Ch1", QTime(0, 5, 0), Word(p.SensorChannelParams[0].td), 300);
    row("overshoot", 1, "CB_HVROvershoot_Ch1", 5, Word(p.SensorChannelParams[0].Overshoot), 5);
    // The ramp is stored in tenths, 12.3 as 123, while the temperatures in this table are stored
    // in whole degrees.
    row("ramp", 1, "FS_HVR_Ramp_C_t_Ch1", 12.3, Word(p.SensorChannelParams[0].Ramp_C_t), 123);
    row("sensor offset", 1, "FS_HVR_SensorOffset_Ch1", 7.0, Word(p.SensorChannelParams[0].SensorOffset), 7);
    row("power error", 1, "SP_HVR_PowErr_Ch1", 40, Word(p.SensorChannelParams[0].PowErr), 40);
    row("C.Dly", 1, "SP_HVR_CDly_Ch1", 300, Word(p.SensorChannelParams[0].CDly), 300);
    row("SET 2 input", 1, "CB_HVRSET_2_InputSelect_Ch1", 2, Word(p.SensorChannelParams[0].SET_2_InputSelect), 2);
    row("alarm type", 1, "CB_HVRALRType_3", 9, Word(p.AlarmBlockParams[2].ALRType), 9);
    row("absolute alarm", 1, "FS_HVRAbsAlr_2_SET", 550.0, Word(p.AlarmBlockParams[1].AbsAlr_SET), 550);
    row("alarm hysteresis", 1, "FS_HVRAHys_4", 10.0, Word(p.AlarmBlockParams[3].AHys), 10);
    row("relative alarm", 1, "FS_HVRRAlr_1", -20.0, Word(p.AlarmBlockParams[0].RAlr), -20);
    row("alarm channel", 2, "SP_HVRALR_3_ChNo", 2, Word(p.AlarmBlockParams[2].ALR_ChNo), 2);
  }
  void handlerWritesItsWord() {
    QFETCH(int, model);
    QFETCH(QString, control);
    QFETCH(QVariant, value);
    QFETCH(int, word);
    QFETCH(int, expected);
    Window w;
    w.NewModel(model);
    // A new model must start unmarked, or the check after the edit would prove nothing.
    QVERIFY(!w.State.UnsavedChanges);
    Change(w, control, value);
    QCOMPARE(WordAt(Image(w), word), expected);
    QVERIFY(w.State.UnsavedChanges);
    QVERIFY(w.State.ConfigNotSynchronised);
    QCOMPARE(BoxLines(w.Op), QStringList{});
    // Saving clears UnsavedChanges alone. ConfigNotSynchronised has to outlive it, so the two
    // flags must not be merged or reset together.
    w.Form.UIParamsSaved();
    QVERIFY(!w.State.UnsavedChanges);
    QVERIFY(w.State.ConfigNotSynchronised);
  }

  void accessWritesOnlyMarksTheRecord() {
    Window w;
    w.NewModel(1);
    // A deep copy of the whole record's bytes, not only of the register image, so a change to any
    // field outside the image would show as well.
    const QByteArray before(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record);
    // click() does nothing on a disabled button, and a button is disabled along with its group, so
    // the group has to be enabled first.
    w.Get<QWidget>("CG_AccessWrites")->setEnabled(true);  // never shown to the user, but live
    w.Get<QAbstractButton>("CG_AccessWrites_Item1")->click();
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record), before);
    QVERIFY(w.State.UnsavedChanges);
  }

  // Sensor types whose name ends in .0 store tenths, the others whole degrees: 123.4 is stored as
  // 1234 with T/C K.0, but 1750 as 1750 with T/C S. The range comes from the sensor type too, and
  // the number of decimals follows the scale.
  void temperatureInTheChannelsScale_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<QString>("control");
    QTest::addColumn<double>("shown");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("expected");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("decimals");
    const RegisterImage& p = kProbe;
    QTest::newRow("T/C K.0 SET 1") << 1 << 8 << "FS_HVRSET_1_Channel1" << 123.4 << Word(p.SetPair[0].SET_1) << 1234
                                   << -100.0 << 1750.0 << 1;
    QTest::newRow("Pt100.0 SET 2") << 1 << 6 << "FS_HVRSET_2_Channel1" << 25.5 << Word(p.SetPair[0].SET_2) << 255
                                   << -100.0 << 600.0 << 1;
    QTest::newRow("Pt100 SET 1") << 1 << 5 << "FS_HVRSET_1_Channel1" << -100.0 << Word(p.SetPair[0].SET_1) << -100
                                 << -100.0 << 600.0 << 0;
    QTest::newRow("T/C S SET 2, channel 2") << 2 << 3 << "FS_HVRSET_2_Channel2" << 1750.0 << Word(p.SetPair[1].SET_2)
                                           << 1750 << 0.0 << 1750.0 << 0;
    QTest::newRow("T/C T.0 offset") << 1 << 9 << "FS_HVR_SensorOffset_Ch1" << 0.5
                                    << Word(p.SensorChannelParams[0].SensorOffset) << 5 << 0.0 << 100.0 << 1;
    QTest::newRow("T/C K.0 hysteresis") << 1 << 8 << "FS_HVR_H_HYS_Ch1" << 0.1 << Word(p.SensorChannelParams[0].H_HYS)
                                        << 1 << 0.0 << 50.0 << 1;
    // A value between -1 and 0 must keep its sign: -0.1 becomes -1.
    QTest::newRow("T/C J.0 -0.1") << 1 << 7 << "FS_HVRSET_1_Channel1" << -0.1 << Word(p.SetPair[0].SET_1) << -1
                                  << -100.0 << 600.0 << 1;
    // The alarm setpoint takes its scale from the channel the alarm watches: 1500.5 becomes 15005.
    // Even the upper limit of 1750.0, stored as 17500, fits a signed 16-bit word.
    QTest::newRow("T/C K.0 absolute alarm") << 1 << 8 << "FS_HVRAbsAlr_1_SET" << 1500.5
                                            << Word(p.AlarmBlockParams[0].AbsAlr_SET) << 15005 << -100.0 << 1750.0 << 1;
    // The smallest alarm hysteresis is one stored unit, so the minimum shown is 0.1 in tenths and
    // 1.0 in whole degrees. The channel hysteresis above may be 0.
    QTest::newRow("T/C K.0 alarm hysteresis") << 1 << 8 << "FS_HVRAHys_2" << 0.1 << Word(p.AlarmBlockParams[1].AHys)
                                              << 1 << 0.1 << 50.0 << 1;
    QTest::newRow("T/C K alarm hysteresis") << 1 << 1 << "FS_HVRAHys_2" << 50.0 << Word(p.AlarmBlockParams[1].AHys)
                                            << 50 << 1.0 << 50.0 << 0;
    QTest::newRow("T/C J.0 relative alarm") << 1 << 7 << "FS_HVRRAlr_3" << -99.9 << Word(p.AlarmBlockParams[2].RAlr)
                                            << -999 << -100.0 << 100.0 << 1;
  }
  void temperatureInTheChannelsScale() {
    QFETCH(int, model);
    QFETCH(int, sensor);
    QFETCH(QString, control);
    QFETCH(double, shown);
    QFETCH(int, word);
    QFETCH(int, expected);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(int, decimals);
    Window w;
    w.NewModel(model);
    // The channel is worked out from the one control of channel 2 in the table. A row for another
    // channel 2 control needs this condition extended, or the sensor type is set on the wrong
    // channel.
    const int channel = control == QLatin1String("FS_HVRSET_2_Channel2") ? 2 : 1;  // alarms watch channel 1
    // The sensor type goes first because it sets the range and decimals of the edit. In the other
    // order 123.4 would be entered under the old type's scale.
    Change(w, QStringLiteral("CB_HVRSensorType_Ch%1").arg(channel), sensor);
    QCOMPARE(Image(w).SensorChannelParams[channel - 1].SensorType, sensor);
    QDoubleSpinBox* edit = Decimal(w, control);
    QCOMPARE(edit->minimum(), minimum);
    QCOMPARE(edit->maximum(), maximum);
    QCOMPARE(edit->decimals(), decimals);
    QCOMPARE(edit->singleStep(), decimals == 1 ? 0.1 : 1.0);
    Change(w, control, shown);
    QCOMPARE(WordAt(Image(w), word), expected);
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  // Goes through the keyboard instead of setValue, so the spin box's own parsing is covered.
  // selectAll makes the typed text replace the old number instead of being inserted into it.
  void typedTemperature() {
    Window w;
    w.NewModel(1);
    Change(w, "CB_HVRSensorType_Ch1", 8);  // T/C K.0
    QDoubleSpinBox* edit = Decimal(w, "FS_HVRSET_1_Channel1");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("123.4"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(Image(w).SetPair[0].SET_1, 1234);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("-7.5"));
    // No Return was pressed this time: the word follows the typing, key by key, and already holds
    // -75 after the last digit.
    QCOMPARE(Image(w).SetPair[0].SET_1, -75);
  }

  void rampIsAlwaysTenths_data() {
    QTest::addColumn<int>("sensor");
    // Two types in whole degrees (0 and 5) and two in tenths (6 and 8). The row name is the type's
    // own name, passed as a C string, so Name must be null-terminated.
    for (int sensor : {0, 5, 6, 8}) QTest::newRow(SensorTypes[sensor].Name.data()) << sensor;
  }
  void rampIsAlwaysTenths() {
    QFETCH(int, sensor);
    Window w;
    w.NewModel(1);
    Change(w, "CB_HVRSensorType_Ch1", sensor);
    Change(w, "FS_HVR_Ramp_C_t_Ch1", 12.3);
    // 12.3 is stored as 123 under both kinds of scale, so a change of sensor type must leave the
    // ramp out of its rescaling.
    QCOMPARE(Image(w).SensorChannelParams[0].Ramp_C_t, 123);
    QCOMPARE(Decimal(w, "FS_HVR_Ramp_C_t_Ch1")->decimals(), 1);
  }

  // The limits are 30:00 for ti (1800 s) and 10:00 for td (600 s), both inclusive. The rows lie on
  // the limit, one second to either side or well past it: 30:01 falls back to 30:00, 29:59 stays
  // as 1799 s.
  void timeLimits_data() {
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QTime>("picked");
    QTest::addColumn<QTime>("shown");
    QTest::addColumn<int>("seconds");
    QTest::newRow("ti 45:00") << "DTP_HVRti_Ch1" << QTime(0, 45) << QTime(0, 30) << 1800;
    QTest::newRow("ti 30:00") << "DTP_HVRti_Ch1" << QTime(0, 30) << QTime(0, 30) << 1800;
    QTest::newRow("ti 30:01") << "DTP_HVRti_Ch1" << QTime(0, 30, 1) << QTime(0, 30) << 1800;
    QTest::newRow("ti 29:59") << "DTP_HVRti_Ch1" << QTime(0, 29, 59) << QTime(0, 29, 59) << 1799;
    QTest::newRow("td 12:30") << "DTP_HVRtd_Ch1" << QTime(0, 12, 30) << QTime(0, 10) << 600;
    QTest::newRow("td 10:00") << "DTP_HVRtd_Ch1" << QTime(0, 10) << QTime(0, 10) << 600;
    QTest::newRow("td 10:01") << "DTP_HVRtd_Ch1" << QTime(0, 10, 1) << QTime(0, 10) << 600;
    QTest::newRow("td 00:00") << "DTP_HVRtd_Ch1" << QTime(0, 0) << QTime(0, 0) << 0;
  }
  void timeLimits() {
    QFETCH(QString, picker);
    QFETCH(QTime, picked);
    QFETCH(QTime, shown);
    QFETCH(int, seconds);
    Window w;
    w.NewModel(1);
    Change(w, picker, picked);
    // The picker is set back to the limit as well, so the time on screen and the stored seconds
    // agree.
    QCOMPARE(w.Get<QTimeEdit>(picker)->time(), shown);
    const auto& ch = Image(w).SensorChannelParams[0];
    // The picker's name tells which field to read: "ti" occurs in DTP_HVRti_Ch1 but not in
    // DTP_HVRtd_Ch1.
    QCOMPARE(picker.contains(QLatin1String("ti")) ? ch.ti : ch.td, seconds);
    // Holds for the 00:00 row too, which relies on a new model's td not being zero; otherwise no
    // signal would fire and nothing would be marked.
    QVERIFY(w.State.UnsavedChanges);
  }

  // The smallest hysteresis of a cooling channel is one stored unit in either scale: 1.0 and 0.1
  // are both stored as 1.
  void coolingMakesAnOnOffChannel_data() {
    QTest::addColumn<int>("sensor");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<int>("storedHysteresis");
    QTest::newRow("whole degrees") << 0 << 1.0 << 1;
    QTest::newRow("tenths") << 7 << 0.1 << 1;
  }
  void coolingMakesAnOnOffChannel() {
    QFETCH(int, sensor);
    QFETCH(double, minimum);
    QFETCH(int, storedHysteresis);
    Window w;
    w.NewModel(1);
    Change(w, "CB_HVRSensorType_Ch1", sensor);
    // Reads the enabled state of the five PID controls afresh at each call. The lists it is
    // compared with have five entries, so a control added here needs their length changed too.
    auto pidControls = [&] {
      QList<bool> states;
      for (const char* c : {"CB_HVROvershoot_Ch1", "SP_HVRPbc_Ch1", "DTP_HVRti_Ch1", "DTP_HVRtd_Ch1", "SP_HVRCt_Ch1"})
        states << w.Get<QWidget>(QString::fromLatin1(c))->isEnabled();
      return states;
    };
    const QList<bool> on(5, true), off(5, false);
    // A new channel heats with a hysteresis of 0, which makes it a PID channel: its five controls
    // are live and C.Dly is not.
    QCOMPARE(pidControls(), on);
    QVERIFY(!w.Get<QWidget>("SP_HVR_CDly_Ch1")->isEnabled());

    Change(w, "CB_HVRFunction_Ch1", 1);  // COOL
    // COOL raises the minimum above the 0 held so far, and the spin box moves its value up to it.
    // That forced value must reach the record as well, or screen and image would differ.
    QCOMPARE(Decimal(w, "FS_HVR_H_HYS_Ch1")->minimum(), minimum);
    QCOMPARE(Decimal(w, "FS_HVR_H_HYS_Ch1")->value(), minimum);
    QCOMPARE(Image(w).SensorChannelParams[0].H_HYS, storedHysteresis);  // what the window shows is what is stored
    QVERIFY(w.Get<QWidget>("SP_HVR_CDly_Ch1")->isEnabled());
    QCOMPARE(pidControls(), off);

    Change(w, "CB_HVRFunction_Ch1", 0);  // HEAT again: no minimum, still on/off until the hysteresis is 0
    QCOMPARE(Decimal(w, "FS_HVR_H_HYS_Ch1")->minimum(), 0.0);
    QCOMPARE(pidControls(), off);
    QVERIFY(!w.Get<QWidget>("SP_HVR_CDly_Ch1")->isEnabled());
    // Hysteresis 0 is what turns PID control back on; going back to HEAT was not enough, because
    // the value raised by COOL stayed.
    Change(w, "FS_HVR_H_HYS_Ch1", 0.0);
    QCOMPARE(Image(w).SensorChannelParams[0].H_HYS, 0);
    QCOMPARE(pidControls(), on);
  }

  // The SET 2 edit is live only while an input is selected for it. Selecting 0 again checks that
  // it is also switched off, not just on.
  void set2FollowsItsInput() {
    Window w;
    w.NewModel(1);
    QVERIFY(!w.Get<QWidget>("FS_HVRSET_2_Channel1")->isEnabled());
    Change(w, "CB_HVRSET_2_InputSelect_Ch1", 1);
    QVERIFY(w.Get<QWidget>("FS_HVRSET_2_Channel1")->isEnabled());
    Change(w, "CB_HVRSET_2_InputSelect_Ch1", 0);
    QVERIFY(!w.Get<QWidget>("FS_HVRSET_2_Channel1")->isEnabled());
  }

  // Types 0 and 4 use the absolute setpoint, 1 to 3 and 7 the relative one, never both. The sensor
  // error types 8 and 9 use neither, and no hysteresis either.
  void alarmTypeEnabling_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hysteresis");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("Absolute") << 0 << true << false << true;
    QTest::newRow("Relative") << 1 << true << true << false;
    QTest::newRow("Band") << 2 << true << true << false;
    QTest::newRow("Band inhibit") << 3 << true << true << false;
    QTest::newRow("minus Absolute") << 4 << true << false << true;
    QTest::newRow("minus Band inhibit") << 7 << true << true << false;
    QTest::newRow("Sensor Err. ON") << 8 << false << false << false;
    QTest::newRow("Sensor Err. FLS") << 9 << false << false << false;
  }
  void alarmTypeEnabling() {
    QFETCH(int, type);
    QFETCH(bool, hysteresis);
    QFETCH(bool, relative);
    QFETCH(bool, absolute);
    Window w;
    w.NewModel(2);
    Change(w, "CB_HVRALRType_3", 8 - type % 8);  // from another type, so the change fires
    Change(w, "CB_HVRALRType_3", type);
    QCOMPARE(Image(w).AlarmBlockParams[2].ALRType, type);
    QCOMPARE(w.Get<QWidget>("FS_HVRAHys_3")->isEnabled(), hysteresis);
    QCOMPARE(w.Get<QWidget>("FS_HVRRAlr_3")->isEnabled(), relative);
    QCOMPARE(w.Get<QWidget>("FS_HVRAbsAlr_3_SET")->isEnabled(), absolute);
    QVERIFY(w.Get<QWidget>("FS_HVRRAlr_2")->isEnabled());  // the other blocks keep "Relative"
  }

  // item is the position in the list, code what is stored, and the model decides how they map:
  // position 2 is Control-2 (code 2) on model 2 but Alarm-1 (code 9) on model 1. Here word counts
  // from the start of OutputParams, not of the whole image as in the other tables.
  void outputCodes_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("code");
    QTest::newRow("model 2, Control-2") << 2 << "RLY1" << 2 << 0 << 2;
    QTest::newRow("model 1, Alarm-1 at the same place") << 1 << "RLY1" << 2 << 0 << 9;
    QTest::newRow("model 1, SSR 1 NetIn-8") << 1 << "SSR1" << 13 << 4 << 32;
    QTest::newRow("model 2, SSR 4 Control-1") << 2 << "SSR4" << 1 << 7 << 1;
    QTest::newRow("model 3, RELAY 9 NetIn-10") << 3 << "RLY9" << 15 << 8 << 34;
    QTest::newRow("model 4, RELAY 10 Control-2") << 4 << "RLY10" << 2 << 9 << 2;
    // On model 4 the control named SSR4 stands for RELAY 8; its word is 7, as for SSR 4 on model
    // 2.
    QTest::newRow("model 4, RELAY 8 Alarm-4") << 4 << "SSR4" << 6 << 7 << 12;
  }
  void outputCodes() {
    QFETCH(int, model);
    QFETCH(QString, output);
    QFETCH(int, item);
    QFETCH(int, word);
    QFETCH(int, code);
    Window w;
    w.NewModel(model);
    w.State.Record.Image.OutputParams[word] = 77;  // so that even code 0 shows as written
    Change(w, "CB_HVRAxxx_Output_" + output, item);
    QCOMPARE(Image(w).OutputParams[word], code);
    QVERIFY(w.State.UnsavedChanges);
  }

  // The two lists can still be changed on model 2, so their handlers do run. They must leave words
  // 8 and 9, which models 3 and 4 use, at 0 and not mark the record.
  void relays9And10WriteNothingOnFourRelayModels() {
    Window w;
    w.NewModel(2);
    Change(w, "CB_HVRAxxx_Output_RLY9", 3);
    Change(w, "CB_HVRAxxx_Output_RLY10", 4);
    QCOMPARE(Image(w).OutputParams[8], 0);
    QCOMPARE(Image(w).OutputParams[9], 0);
    QVERIFY(!w.State.UnsavedChanges);
  }

  // Models 2 and 4 refuse the Pt100 types (5 and 6), models 1 and 3 take them. The last row shows
  // that model 2 has nothing against tenths as such: T/C K.0 is accepted.
  void unsupportedSensorIsRefused_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("model 2 Pt100") << 2 << 1 << 5 << false;
    QTest::newRow("model 2 Pt100.0, channel 2") << 2 << 2 << 6 << false;
    QTest::newRow("model 4 Pt100") << 4 << 2 << 5 << false;
    QTest::newRow("model 1 Pt100") << 1 << 1 << 5 << true;
    QTest::newRow("model 3 Pt100.0") << 3 << 1 << 6 << true;
    QTest::newRow("model 2 T/C K.0") << 2 << 1 << 8 << true;
  }
  void unsupportedSensorIsRefused() {
    QFETCH(int, model);
    QFETCH(int, channel);
    QFETCH(int, sensor);
    QFETCH(bool, accepted);
    Window w;
    w.NewModel(model);
    // Gives the list a known type to fall back to. The UIParamsSaved call after it clears the mark
    // this edit left, so that a mark found later can only come from the edit under test.
    Change(w, QStringLiteral("CB_HVRSensorType_Ch%1").arg(channel), 2);  // T/C T first
    w.Form.UIParamsSaved();
    const QByteArray before(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record);
    const QString list = QStringLiteral("CB_HVRSensorType_Ch%1").arg(channel);
    Change(w, list, sensor);
    if (accepted) {
      QCOMPARE(BoxLines(w.Op), QStringList{});
      QCOMPARE(Image(w).SensorChannelParams[channel - 1].SensorType, sensor);
      QVERIFY(w.State.UnsavedChanges);
      QCOMPARE(Decimal(w, QStringLiteral("FS_HVRSET_1_Channel%1").arg(channel))->maximum(),
               static_cast<double>(SensorTypes[sensor].Highest));
    } else {
      // A refusal shows one box, puts the list back to type 2 and leaves every byte of the record
      // alone. Putting the list back is itself a change of the control, and it must not count as
      // an edit or raise a second box.
      QCOMPARE(BoxLines(w.Op), QStringList{"Error: Selected device does not support this sensor type..."});
      QCOMPARE(w.Get<QComboBox>(list)->currentIndex(), 2);
      QCOMPARE(QByteArray(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record), before);
      QVERIFY(!w.State.UnsavedChanges);
      // 400 is the upper limit of T/C T: the range of the refused type must not have been applied.
      QCOMPARE(Decimal(w, QStringLiteral("FS_HVRSET_1_Channel%1").arg(channel))->maximum(), 400.0);
    }
  }

  // A new sensor type keeps the numbers on screen and stores them in the new
  // scale, clamped to the new range.
  void sensorChangeKeepsShownTemperatures() {
    // The numbers on screen stay and the words are recomputed from them: 250 becomes 2500 in
    // tenths and 250 again in whole degrees.
    Window w;
    w.NewModel(1);
    Change(w, "FS_HVRSET_1_Channel1", 250.0);
    Change(w, "CB_HVRSensorType_Ch1", 7);  // T/C J.0
    QCOMPARE(Decimal(w, "FS_HVRSET_1_Channel1")->value(), 250.0);
    QCOMPARE(Image(w).SetPair[0].SET_1, 2500);
    // SET 2 is rescaled, 70 to 700, although its edit is disabled while no input is selected. Left
    // alone, the word would mean 7.0 degrees in the new scale.
    QCOMPARE(Image(w).SetPair[0].SET_2, 700);
    QCOMPARE(Image(w).AlarmBlockParams[0].AbsAlr_SET, 4000);  // alarm 1 watches channel 1
    QCOMPARE(Image(w).AlarmBlockParams[3].AHys, 30);
    QCOMPARE(Decimal(w, "FS_HVRAbsAlr_1_SET")->decimals(), 1);
    Change(w, "CB_HVRSensorType_Ch1", 2);  // T/C T, up to 400
    QCOMPARE(Decimal(w, "FS_HVRSET_1_Channel1")->value(), 250.0);
    QCOMPARE(Image(w).SetPair[0].SET_1, 250);
    QCOMPARE(Image(w).AlarmBlockParams[0].AbsAlr_SET, 400);
    // 400 is the top of T/C T's range. Through tenths and back to whole degrees it must return as
    // exactly 400, with no rounding and no clamping on the way.
    Change(w, "FS_HVRSET_1_Channel1", 400.0);
    Change(w, "CB_HVRSensorType_Ch1", 9);  // T/C T.0
    Change(w, "CB_HVRSensorType_Ch1", 0);  // T/C J
    QCOMPARE(Image(w).SetPair[0].SET_1, 400);
  }

  void alarmChannelTakesTheChannelsScale() {
    Window w;
    w.NewModel(2);
    Change(w, "CB_HVRSensorType_Ch2", 8);  // T/C K.0
    // Alarm 1 still watches channel 1, so the new type of channel 2 must not touch it yet.
    QCOMPARE(Decimal(w, "FS_HVRAbsAlr_1_SET")->decimals(), 0);
    Change(w, "SP_HVRALR_1_ChNo", 2);
    QCOMPARE(Image(w).AlarmBlockParams[0].ALR_ChNo, 2);
    QCOMPARE(Decimal(w, "FS_HVRAbsAlr_1_SET")->decimals(), 1);
    QCOMPARE(Decimal(w, "FS_HVRAbsAlr_1_SET")->maximum(), 1750.0);
    QCOMPARE(Decimal(w, "FS_HVRAHys_1")->minimum(), 0.1);
    // Choosing another channel rescales the alarm's words just as a new sensor type does: 400
    // becomes 4000 and the hysteresis goes from 3 to 30, while the numbers shown stay.
    QCOMPARE(Image(w).AlarmBlockParams[0].AbsAlr_SET, 4000);
    QCOMPARE(Image(w).AlarmBlockParams[0].AHys, 30);
    Change(w, "FS_HVRAbsAlr_1_SET", 1700.5);
    QCOMPARE(Image(w).AlarmBlockParams[0].AbsAlr_SET, 17005);
    QCOMPARE(Decimal(w, "FS_HVRAbsAlr_2_SET")->decimals(), 0);  // block 2 still watches channel 1
  }

  void alarmChannelZeroIsRaisedToOne() {
    Window w;
    w.NewModel(2);
    auto* selector = w.Get<QSpinBox>("SP_HVRALR_2_ChNo");
    // With a minimum of 1 the spin box would clamp 0 by itself, and the handler's own correction
    // would go untested.
    selector->setMinimum(0);  // as a design-time selector allows
    // Starts from 2, so that the 1 found at the end comes from the correction and is not the
    // default left in place.
    Change(w, "SP_HVRALR_2_ChNo", 2);
    Change(w, "SP_HVRALR_2_ChNo", 0);
    QCOMPARE(selector->value(), 1);
    QCOMPARE(Image(w).AlarmBlockParams[1].ALR_ChNo, 1);
  }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(EditingTests)
#include "EditingTests.moc"
