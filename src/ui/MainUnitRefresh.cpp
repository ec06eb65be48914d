// Refresh from the record: every control, the language and port check marks
// and the captions. The refresh writes controls only, never the record: a
// value that a control cannot show (out of its range, beyond its list) is
// shown as near as the control allows and the control is marked with the
// value held (ValueMark.h); the record keeps it until the user edits that
// control.
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <algorithm>

#include "MainUnitPrivate.h"
#include "ValueMark.h"

namespace qel {

// A value a control cannot show is shown as near as it allows and the
// control marked (ValueMark.h).
void TMainForm::SelectItem(QComboBox* combo, int index) { ShowValue(combo, index); }

void TMainForm::ShowSeconds(QTimeEdit* picker, int seconds) { ShowValue(picker, seconds); }

void TMainForm::ShowTemperature(QDoubleSpinBox* edit, int channel, int16_t word) {
  if (edit) ShowValue(edit, FromRegisterValue(State.Record.Image, channel, word));
}

void TMainForm::Update_Content() {
  UpdatingScope updating(*this);
  const ConfigRecord& record = State.Record;
  const RegisterImage& image = record.Image;

  ui->MI_Turkish->setChecked(record.Language == 0);
  ui->MI_English->setChecked(record.Language == 1);

  for (QAction* item : ui->PortGroup->actions()) item->setChecked(false);
  if (auto* item = Named<QAction>("MI_COM%1", State.ComPortNumber)) item->setChecked(true);

  ShowValue(ui->SE_DeviceAddress, image.ModbusParams.DeviceAddressSetting);
  SelectItem(ui->CB_BaudRate, image.ModbusParams.BaudRateIndex);
  SelectItem(ui->CB_StopBitParity, image.ModbusParams.StopBitParityIndex);
  ShowValue(ui->SE_ResponseDelay, image.ModbusParams.ResponseDelay);

  for (int n = 1; n <= kUiChannels; ++n) ShowTemperature(At(SET1Edit, n), n, image.SetPair[n - 1].SET_1);
  for (int n = 1; n <= kUiChannels; ++n)
    SelectItem(At(SET2InputSelect, n), image.SensorChannelParams[n - 1].SET_2_InputSelect);
  for (int n = 1; n <= kUiChannels; ++n) ShowTemperature(At(SET2Edit, n), n, image.SetPair[n - 1].SET_2);

  for (int n = 1; n <= kUiChannels; ++n)
    SelectItem(Named<QComboBox>("CB_HVRSensorType_Ch%1", n), image.SensorChannelParams[n - 1].SensorType);
  for (int n = 1; n <= kUiChannels; ++n)
    SelectItem(Named<QComboBox>("CB_HVRFunction_Ch%1", n), image.SensorChannelParams[n - 1].Function);

  auto channel = [&image](int n) -> const SensorChannelParamsBlock& { return image.SensorChannelParams[n - 1]; };
  for (int n = 1; n <= kUiChannels; ++n) ShowTemperature(At(HeatCoolHysEdit, n), n, channel(n).H_HYS);
  for (int n = 1; n <= kUiChannels; ++n)
    ShowValue(At(CtEdit, n), channel(n).Ct);
  for (int n = 1; n <= kUiChannels; ++n)
    ShowValue(At(PbcEdit, n), channel(n).Pbc);
  for (int n = 1; n <= kUiChannels; ++n) ShowSeconds(At(TiPicker, n), channel(n).ti);
  for (int n = 1; n <= kUiChannels; ++n) ShowSeconds(At(TdPicker, n), channel(n).td);
  for (int n = 1; n <= kUiChannels; ++n) SelectItem(At(OvershootSelect, n), channel(n).Overshoot);
  for (int n = 1; n <= kUiChannels; ++n)
    ShowValue(Named<QDoubleSpinBox>("FS_HVR_Ramp_C_t_Ch%1", n), RampFromWord(channel(n).Ramp_C_t));
  for (int n = 1; n <= kUiChannels; ++n) ShowTemperature(At(SensorOffsetEdit, n), n, channel(n).SensorOffset);
  for (int n = 1; n <= kUiChannels; ++n)
    ShowValue(Named<QSpinBox>("SP_HVR_PowErr_Ch%1", n), channel(n).PowErr);
  for (int n = 1; n <= kUiChannels; ++n)
    ShowValue(At(CDlyEdit, n), channel(n).CDly);

  // Alarm blocks: each temperature in the scale of the channel the block watches.
  // The range first, so that the value shown is the one the record holds
  // whenever the record's channel is one the model has.
  for (int a = 1; a <= kUiChannels; ++a)
    if (auto* selector = Named<QSpinBox>("SP_HVRALR_%1_ChNo", a)) selector->setMaximum(State.ChannelCount);
  for (int a = 1; a <= kUiChannels; ++a)
    ShowValue(Named<QSpinBox>("SP_HVRALR_%1_ChNo", a), image.AlarmBlockParams[a - 1].ALR_ChNo);
  for (int a = 1; a <= kUiChannels; ++a) {
    const AlarmBlockParamsBlock& alarm = image.AlarmBlockParams[a - 1];
    ShowTemperature(At(AlarmAbsSetEdit, a), alarm.ALR_ChNo, alarm.AbsAlr_SET);
    ShowTemperature(At(AlarmHysEdit, a), alarm.ALR_ChNo, alarm.AHys);
    SelectItem(Named<QComboBox>("CB_HVRALRType_%1", a), alarm.ALRType);
    ShowTemperature(At(AlarmRelEdit, a), alarm.ALR_ChNo, alarm.RAlr);
  }

  RefreshOutputs();
  UpdateControlEnable();
  ApplyLanguage();
}

// Each output list selects the item whose source code the output's word
// holds; a code the model's list lacks selects "---------".
void TMainForm::RefreshOutputs() {
  const int position = DeviceIndexOf(State.Record.DeviceId);
  const DeviceModel* model = ModelAt(position);
  if (!model) return;
  const auto& words = State.Record.Image.OutputParams;
  for (int k = 1; k <= 4; ++k) {
    SelectItem(Named<QComboBox>("CB_HVRAxxx_Output_RLY%1", k), OutputPositionOf(position, words[k - 1]));
    SelectItem(Named<QComboBox>("CB_HVRAxxx_Output_SSR%1", k), OutputPositionOf(position, words[4 + k - 1]));
  }
  if (model->Outputs > 8) {
    SelectItem(ui->CB_HVRAxxx_Output_RLY9, OutputPositionOf(position, words[8]));
    SelectItem(ui->CB_HVRAxxx_Output_RLY10, OutputPositionOf(position, words[9]));
  }
}

}  // namespace qel
