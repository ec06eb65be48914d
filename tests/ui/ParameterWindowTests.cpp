// The parameter table against the window: for every parameter of every model,
// the label the table builds is the window's own group and row captions, and
// the value the table shows is what the window's control shows after a refresh
// from the same record. So a listing from the command line reads like the window.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

#include "ParameterTable.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

struct Where {
  const char* Control;  // %1: channel, alarm or output number
  const char* Label;
};

Where ControlOf(std::string_view field) {
  static const std::pair<std::string_view, Where> table[] = {
      {"DeviceAddressSetting", {"SE_DeviceAddress", "L_ModbusDeviceAdrTitle"}},
      {"BaudRateIndex", {"CB_BaudRate", "L_BaudRateTitle"}},
      {"StopBitParityIndex", {"CB_StopBitParity", "L_StopBitParityTitle"}},
      {"ResponseDelay", {"SE_ResponseDelay", "L_ResponseDelayTitle"}},
      {"SET_1", {"FS_HVRSET_1_Channel%1", "L_HVRSET_1_Title"}},
      {"SET_2_InputSelect", {"CB_HVRSET_2_InputSelect_Ch%1", "L_HVRSET2InputTitle"}},
      {"SET_2", {"FS_HVRSET_2_Channel%1", "L_HVRSET_2_Title"}},
      {"SensorType", {"CB_HVRSensorType_Ch%1", "L_HVRSensorTypeTitle"}},
      {"Function", {"CB_HVRFunction_Ch%1", "L_HVRFunctionTitle"}},
      {"H_HYS", {"FS_HVR_H_HYS_Ch%1", "L_HVRH_HysTitle"}},
      {"Ct", {"SP_HVRCt_Ch%1", "L_HVRCtTitle"}},
      {"Pbc", {"SP_HVRPbc_Ch%1", "L_HVRPbcTitle"}},
      {"ti", {"DTP_HVRti_Ch%1", "L_HVRtiTitle"}},
      {"td", {"DTP_HVRtd_Ch%1", "L_HVRtdTitle"}},
      {"Overshoot", {"CB_HVROvershoot_Ch%1", "L_HVROvershootTitle"}},
      {"Ramp_C_t", {"FS_HVR_Ramp_C_t_Ch%1", "L_HVRRamp_C_tTitle"}},
      {"SensorOffset", {"FS_HVR_SensorOffset_Ch%1", "L_HVRSensorOffsetTitle"}},
      {"PowErr", {"SP_HVR_PowErr_Ch%1", "L_HVR_PowErr_Title"}},
      {"CDly", {"SP_HVR_CDly_Ch%1", "L_HVR_CDly_Title"}},
      {"ALR_ChNo", {"SP_HVRALR_%1_ChNo", "L_ALRInputChannelTitle"}},
      {"AbsAlr_SET", {"FS_HVRAbsAlr_%1_SET", "L_ALRAbsAlarmSETTitle"}},
      {"AHys", {"FS_HVRAHys_%1", "L_ALRHysTitle"}},
      {"ALRType", {"CB_HVRALRType_%1", "L_HVRALRTypeTitle"}},
      {"RAlr", {"FS_HVRRAlr_%1", "L_HVRRAlrTitle"}},
  };
  for (const auto& [name, where] : table)
    if (name == field) return where;
  return {"", ""};
}

// The output combo box and its title: the second row holds SSR 1..4 (or
// RELAY 5..8 on the ten-relay models), the third RELAY 9 and 10.
std::pair<QString, QString> OutputControlOf(int o) {
  if (o <= 4) return {QString("CB_HVRAxxx_Output_RLY%1").arg(o), QString("L_HVRAxxx_RLY%1Title").arg(o)};
  if (o <= 8) return {QString("CB_HVRAxxx_Output_SSR%1").arg(o - 4), QString("L_HVRAxxx_SSR%1Title").arg(o - 4)};
  return {QString("CB_HVRAxxx_Output_RLY%1").arg(o), QString("L_HVRAxxx_RLY%1Title").arg(o)};
}

QString Shown(QWidget* w) {
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* t = qobject_cast<QTimeEdit*>(w)) return t->text();
  if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
  return QStringLiteral("?");
}

QString WithoutColon(QString text) {
  while (text.endsWith(':') || text.endsWith(' ')) text.chop(1);
  return text.trimmed();
}

}  // namespace

class ParameterWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void labelsAndValuesAreTheWindows_data() {
    QTest::addColumn<int>("model");
    for (int m = 1; m <= kModelCount; ++m) QTest::newRow(ModelAt(m)->MenuItemName.data()) << m;
  }

  void labelsAndValuesAreTheWindows() {
    QFETCH(int, model);
    Window w;
    w.NewModel(model);
    // Values other than the defaults, inside the controls' ranges: channel 1
    // in tenths, a cooling channel, an alarm on channel 1, unusual outputs.
    RegisterImage& image = w.State.Record.Image;
    image.ModbusParams = {99, 2, 3, 120, 0xFFFF, 0xFFFF};
    image.SensorChannelParams[0] = {7, 1, 15, 9, 45, 1234, 75, 3, 125, 25, 40, 60, 1, 0xFFFF};
    image.SetPair[0] = {2555, -55};
    image.SetPair[1] = {250, 60};
    image.AlarmBlockParams[0] = {1, 3000, 25, 4, -35, 0xFFFF};
    image.AlarmBlockParams[2].ALRType = 9;
    image.OutputParams[0] = 11;
    image.OutputParams[1] = 25;
    image.OutputParams[ModelAt(model)->Outputs - 1] = 12;
    // As the window's Open does after reading a file.
    w.Form.ResetForm();
    w.Form.SelectMDevicexxx(static_cast<uint16_t>(model), w.State.Record.FirmwareRev);

    auto* tabs = w.Get<QTabWidget>("PC_MTabs");
    const QString modbusTab = tabs->tabText(tabs->indexOf(w.Get<QWidget>("TS_MODBUS")));
    int compared = 0;
    for (const Parameter& p : ParametersOf(static_cast<uint16_t>(model))) {
      QString control;
      QString label;
      QString group;
      if (p.Group == ParameterGroup::Output) {
        std::tie(control, label) = OutputControlOf(p.Index);
      } else {
        const Where where = ControlOf(p.Kind->Field);
        control = QString::fromLatin1(where.Control);
        if (control.contains(QLatin1String("%1"))) control = control.arg(p.Index);
        label = QString::fromLatin1(where.Label);
        group = p.Group == ParameterGroup::Modbus  ? modbusTab
                : p.Group == ParameterGroup::Channel ? w.Get<QLabel>(QString("L_HVRChannel%1Title").arg(p.Index))->text()
                                                     : w.Get<QLabel>(QString("L_Alarm%1Title").arg(p.Index))->text();
      }
      auto* widget = w.Get<QWidget>(control);
      auto* title = w.Get<QLabel>(label);
      QVERIFY2(widget && title, qPrintable(QString::fromStdString(p.Key)));
      const QString windowLabel =
          group.isEmpty() ? WithoutColon(title->text()) : WithoutColon(group) + " / " + WithoutColon(title->text());
      QCOMPARE(QString::fromStdString(ParameterLabel(p, static_cast<uint16_t>(model), w.Texts)), windowLabel);
      QCOMPARE(QString::fromStdString(ParameterText(w.State.Record, p)), Shown(widget));
      ++compared;
    }
    QCOMPARE(compared, static_cast<int>(ParametersOf(static_cast<uint16_t>(model)).size()));
  }
};

QTEST_MAIN(ParameterWindowTests)
#include "ParameterWindowTests.moc"
