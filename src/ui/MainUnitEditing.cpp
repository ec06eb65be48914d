// Change handlers: every edit goes straight into its record word, then marks
// the record changed. Also the derived ranges, decimal places and enabled
// states that follow a channel's sensor type, function and the alarm types.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <algorithm>

#include "MainUnitPrivate.h"
#include "Transfers.h"
#include "ValueMark.h"

namespace qel {

namespace {
// The class whose signal a family connects to, taken from the signal itself.
template <typename Signal>
struct SignalOwner;
// Deduces C from a pointer to a member function, so &QDoubleSpinBox::valueChanged yields
// QDoubleSpinBox. The general template has no body, so a signal of another form fails to compile
// instead of picking a wrong class.
template <typename C, typename R, typename... A>
struct SignalOwner<R (C::*)(A...)> {
  using type = C;
};

constexpr double kShownTenth = 0.1 - 1e-9;  // "0.1 or more" on a spin edit's shown value
constexpr int kFirstSsrWord = 4;            // OutputParams: RELAY 1..4, then SSR 1..4 (relays 5..8)
constexpr int kRelay9Word = 8;
}  // namespace

// Finds the controls by name and connects those that exist; a name without a control is skipped.
// The connections are lambdas, which Qt cannot recognise as duplicates, so a second call would
// make the handlers run twice per edit. Handlers that reach their control through At() need
// BindControlTables() to have run before the first edit.
void TMainForm::ConnectEditingHandlers() {
  using Handler = void (TMainForm::*)(int);
  // One row stands for Count controls: %1 in Pattern becomes 1..Count, and the same number is
  // handed to Change. Whether it counts channels, alarms or outputs depends on the row.
  struct Family {
    const char* Pattern;
    Handler Change;
    int Count;
  };

  // Each family's controls reach one handler with their number; a change that
  // the window itself makes during a refresh or layout does not count as an
  // edit. An edit writes what the control shows: a value it could not show
  // is no longer held.
  auto connectFamilies = [this](const auto& families, auto signal) {
    using W = typename SignalOwner<decltype(signal)>::type;
    // The lambda takes its own copy of f.Change because the Family arrays are locals, gone by the
    // time a signal arrives; a captured reference to f would dangle.
    for (const Family& f : families)
      for (int i = 1; i <= f.Count; ++i)
        if (W* control = Named<W>(f.Pattern, i))
          connect(control, signal, this, [this, control, change = f.Change, i] {
            // Tested when the signal arrives, not when connecting, and before the mark is cleared,
            // so a refresh alters neither the record nor the mark of a value the control could not
            // show.
            if (Updating()) return;
            ClearUnshownValue(control);
            (this->*change)(i);
          });
  };

  // The last three rows are numbered by alarm, not by channel; their handlers take the channel for
  // the conversion from the alarm's own record entry.
  const Family decimalEdits[] = {
      {"FS_HVRSET_1_Channel%1", &TMainForm::FS_HVRSET_1_ChannelnChange, kUiChannels},
      {"FS_HVRSET_2_Channel%1", &TMainForm::FS_HVRSET_2_ChannelnChange, kUiChannels},
      {"FS_HVR_H_HYS_Ch%1", &TMainForm::FS_HVR_H_HYS_ChnChange, kUiChannels},
      {"FS_HVR_Ramp_C_t_Ch%1", &TMainForm::FS_HVR_Ramp_C_t_ChnChange, kUiChannels},
      {"FS_HVR_SensorOffset_Ch%1", &TMainForm::FS_HVR_SensorOffset_ChnChange, kUiChannels},
      {"FS_HVRAbsAlr_%1_SET", &TMainForm::FS_HVRAbsAlr_a_SETChange, kUiChannels},
      {"FS_HVRAHys_%1", &TMainForm::FS_HVRAHys_aChange, kUiChannels},
      {"FS_HVRRAlr_%1", &TMainForm::FS_HVRRAlr_aChange, kUiChannels},
  };
  const Family integerEdits[] = {
      {"SP_HVRCt_Ch%1", &TMainForm::SP_HVRCt_ChnChange, kUiChannels},
      {"SP_HVRPbc_Ch%1", &TMainForm::SP_HVRPbc_ChnChange, kUiChannels},
      {"SP_HVR_PowErr_Ch%1", &TMainForm::SP_HVR_PowErr_ChnChange, kUiChannels},
      {"SP_HVR_CDly_Ch%1", &TMainForm::SP_HVR_CDly_ChnChange, kUiChannels},
      {"SP_HVRALR_%1_ChNo", &TMainForm::SP_HVRALR_a_ChNoChange, kUiChannels},
  };
  // The RLY row runs to 10, but its handler ignores 5 to 8. Those four outputs are edited through
  // the SSR row, whose combos carry the relay 5..8 titles on the ten-relay models.
  const Family lists[] = {
      {"CB_HVRSET_2_InputSelect_Ch%1", &TMainForm::CB_HVRSET_2_InputSelect_ChnChange, kUiChannels},
      {"CB_HVRSensorType_Ch%1", &TMainForm::CB_HVRSensorType_ChnChange, kUiChannels},
      {"CB_HVRFunction_Ch%1", &TMainForm::CB_HVRFunction_ChnChange, kUiChannels},
      {"CB_HVROvershoot_Ch%1", &TMainForm::CB_HVROvershoot_ChnChange, kUiChannels},
      {"CB_HVRALRType_%1", &TMainForm::CB_HVRALRType_aChange, kUiChannels},
      {"CB_HVRAxxx_Output_RLY%1", &TMainForm::CB_HVRAxxx_Output_RLYkChange, 10},
      {"CB_HVRAxxx_Output_SSR%1", &TMainForm::CB_HVRAxxx_Output_SSRkChange, 4},
  };
  const Family timePickers[] = {
      {"DTP_HVRti_Ch%1", &TMainForm::DTP_HVRti_ChnChange, kUiChannels},
      {"DTP_HVRtd_Ch%1", &TMainForm::DTP_HVRtd_ChnChange, kUiChannels},
  };
  // The families are split by widget class because the signal given here also decides which class
  // Named() looks for. These signals are emitted for changes made by code as well, hence the
  // Updating() test.
  connectFamilies(decimalEdits, &QDoubleSpinBox::valueChanged);
  connectFamilies(integerEdits, &QSpinBox::valueChanged);
  connectFamilies(lists, &QComboBox::currentIndexChanged);
  connectFamilies(timePickers, &QTimeEdit::timeChanged);

  // Counterpart of connectFamilies for controls without a number, with the same guard and the same
  // order of steps.
  auto single = [this](auto* control, auto signal, void (TMainForm::*change)()) {
    connect(control, signal, this, [this, control, change] {
      if (Updating()) return;
      ClearUnshownValue(control);
      (this->*change)();
    });
  };
  single(ui->SE_DeviceAddress, &QSpinBox::valueChanged, &TMainForm::SE_DeviceAddressChange);
  single(ui->CB_BaudRate, &QComboBox::currentIndexChanged, &TMainForm::CB_BaudRateChange);
  single(ui->CB_StopBitParity, &QComboBox::currentIndexChanged, &TMainForm::CB_StopBitParityChange);
  single(ui->SE_ResponseDelay, &QSpinBox::valueChanged, &TMainForm::SE_ResponseDelayChange);
  // clicked is used here because setChecked() does not emit it, so showing a record in the boxes
  // does not look like an edit.
  single(ui->CG_AccessWrites_Item0, &QCheckBox::clicked, &TMainForm::CG_AccessWritesItemClick);
  single(ui->CG_AccessWrites_Item1, &QCheckBox::clicked, &TMainForm::CG_AccessWritesItemClick);
}

// ---------------------------------------------------------------------------
// Record access (nullptr outside 1..16: never an index out of the record)
// ---------------------------------------------------------------------------

SetPairBlock* TMainForm::SetPairOf(int n) {
  // Numbers start at 1 and the array at 0: n = 1 gives SetPair[0]. The pointer leads straight into
  // the current record, so a write through it is the edit itself.
  return n >= 1 && n <= kMaxEntries ? &State.Record.Image.SetPair[n - 1] : nullptr;
}
SensorChannelParamsBlock* TMainForm::ChannelOf(int n) {
  return n >= 1 && n <= kMaxEntries ? &State.Record.Image.SensorChannelParams[n - 1] : nullptr;
}
AlarmBlockParamsBlock* TMainForm::AlarmOf(int a) {
  // Takes an alarm number, which is unrelated to the channel the alarm watches. The loops up to
  // kUiChannels dereference the result unchecked and so rely on kUiChannels not exceeding
  // kMaxEntries.
  return a >= 1 && a <= kMaxEntries ? &State.Record.Image.AlarmBlockParams[a - 1] : nullptr;
}

// Converts the shown value for the given channel and writes it into word. For an alarm, pass the
// watched channel, not the alarm number. It does not mark the record changed; that is left to the
// caller.
void TMainForm::StoreTemperature(int16_t& word, int channel, const QDoubleSpinBox* edit) {
  if (!edit) return;
  // A value that does not fit a word is not written (the ranges keep it inside).
  if (auto converted = ToRegisterValue(State.Record.Image, channel, edit->value())) {
    word = *converted;
    // Needed even though the edit handlers clear the mark beforehand: StoreChannelTemperatures()
    // and StoreAlarmTemperatures() also pass edits the user did not touch. When the conversion
    // fails, both the old word and the mark stay.
    ClearUnshownValue(edit);  // the record now holds what the edit shows
  }
}

// ---------------------------------------------------------------------------
// MODBUS page
// ---------------------------------------------------------------------------

void TMainForm::SE_DeviceAddressChange() {
  State.Record.Image.ModbusParams.DeviceAddressSetting = static_cast<int16_t>(ui->SE_DeviceAddress->value());
  UIParamsChanged();
}

void TMainForm::CB_BaudRateChange() {
  // A combo box without a selection has index -1, which must not reach the record; the word then
  // keeps its value and nothing is marked changed. The other list handlers follow the same rule.
  if (ui->CB_BaudRate->currentIndex() < 0) return;
  State.Record.Image.ModbusParams.BaudRateIndex = static_cast<int16_t>(ui->CB_BaudRate->currentIndex());
  UIParamsChanged();
}

void TMainForm::CB_StopBitParityChange() {
  if (ui->CB_StopBitParity->currentIndex() < 0) return;
  State.Record.Image.ModbusParams.StopBitParityIndex = static_cast<int16_t>(ui->CB_StopBitParity->currentIndex());
  UIParamsChanged();
}

void TMainForm::SE_ResponseDelayChange() {
  State.Record.Image.ModbusParams.ResponseDelay = static_cast<int16_t>(ui->SE_ResponseDelay->value());
  UIParamsChanged();
}

void TMainForm::CG_AccessWritesItemClick() { UIParamsChanged(); }

// ---------------------------------------------------------------------------
// Control page
// ---------------------------------------------------------------------------

void TMainForm::FS_HVRSET_1_ChannelnChange(int n) {
  // The number serves twice here, as the set pair to write and as the channel whose scale applies.
  if (SetPairBlock* pair = SetPairOf(n)) StoreTemperature(pair->SET_1, n, At(SET1Edit, n));
  UIParamsChanged();
}

void TMainForm::FS_HVRSET_2_ChannelnChange(int n) {
  if (SetPairBlock* pair = SetPairOf(n)) StoreTemperature(pair->SET_2, n, At(SET2Edit, n));
  UIParamsChanged();
}

void TMainForm::CB_HVRSET_2_InputSelect_ChnChange(int n) {
  const QComboBox* list = At(SET2InputSelect, n);
  SensorChannelParamsBlock* channel = ChannelOf(n);
  if (!list || !channel || list->currentIndex() < 0) return;
  channel->SET_2_InputSelect = static_cast<int16_t>(list->currentIndex());
  UIParamsChanged();  // SET 2 follows through UpdateControlEnable
}

// Stores a supported sensor type, then adapts what depends on it. The type has to be in the record
// first, because TCSensorChangedUpdate() and the temperature conversion read the record and not
// the list.
void TMainForm::CB_HVRSensorType_ChnChange(int n) {
  auto* list = Named<QComboBox>("CB_HVRSensorType_Ch%1", n);
  SensorChannelParamsBlock* channel = ChannelOf(n);
  if (!list || !channel || list->currentIndex() < 0) return;
  const int chosen = list->currentIndex();
  // The choice is checked against the record's device before anything is written, so a refused
  // type leaves the record as it was and unmarked.
  if (!SensorSupported(State.Record.DeviceId, chosen)) {
    Op.ShowMessage(BoxKind::Error, Texts.Text(Txt::dialog_wrongsensortypeselected));
    // Selecting the recorded type again emits currentIndexChanged; inside this scope that does not
    // run the handler a second time.
    UpdatingScope updating(*this);
    SelectItem(list, channel->SensorType);
    return;
  }
  channel->SensorType = static_cast<int16_t>(chosen);
  UIParamsChanged();
  TCSensorChangedUpdate(n);
  // A new type can change the scale while a shown number stays the same. Such an edit emits no
  // signal, yet its word must be written again in the new scale, so the channel's temperatures are
  // stored explicitly.
  StoreChannelTemperatures(n);
}

void TMainForm::CB_HVRFunction_ChnChange(int n) {
  const auto* list = Named<QComboBox>("CB_HVRFunction_Ch%1", n);
  SensorChannelParamsBlock* channel = ChannelOf(n);
  if (!list || !channel || list->currentIndex() < 0) return;
  channel->Function = static_cast<int16_t>(list->currentIndex());
  // Reads the function from the record, so it must follow the assignment. Choosing function 1
  // while the hysteresis shows 0 raises it to the new minimum, and that change reaches the record
  // through the hysteresis edit's own handler.
  HVRFunctionUpdateChange(n);
  UIParamsChanged();
}

void TMainForm::FS_HVR_H_HYS_ChnChange(int n) {
  if (SensorChannelParamsBlock* channel = ChannelOf(n)) StoreTemperature(channel->H_HYS, n, At(HeatCoolHysEdit, n));
  UIParamsChanged();
}

void TMainForm::SP_HVRCt_ChnChange(int n) {
  // Ct is stored as shown, without the channel's temperature conversion; Pbc, PowErr and CDly are
  // treated alike.
  if (SensorChannelParamsBlock* channel = ChannelOf(n); channel && At(CtEdit, n))
    channel->Ct = static_cast<int16_t>(At(CtEdit, n)->value());
  UIParamsChanged();
}

void TMainForm::SP_HVRPbc_ChnChange(int n) {
  if (SensorChannelParamsBlock* channel = ChannelOf(n); channel && At(PbcEdit, n))
    channel->Pbc = static_cast<int16_t>(At(PbcEdit, n)->value());
  UIParamsChanged();
}

// A time beyond the limit is not refused: the picker jumps to the limit and
// the limit is stored.
void TMainForm::StorePickedTime(int16_t& word, QTimeEdit* picker, int limit, std::string_view putBack) {
  // Takes the limit and its text form as a pair. putBack must read as HH:mm:ss, or fromString()
  // returns an invalid time and the picker is not moved to the limit.
  if (!picker) return;
  QTime t = picker->time();
  if (!TimeWithinLimit(t.hour(), t.minute(), t.second(), limit)) {
    // Keeps the correction from coming back as a second edit. The time is then read back from the
    // picker, so the stored seconds match what is shown.
    UpdatingScope updating(*this);
    picker->setTime(QTime::fromString(Q(putBack), QStringLiteral("HH:mm:ss")));
    t = picker->time();
  }
  word = static_cast<int16_t>(TimeToSeconds(t.hour(), t.minute(), t.second()));
}

void TMainForm::DTP_HVRti_ChnChange(int n) {
  // kTiLimit and kTiPutBack belong together, as do the two constants for td; change them as a
  // pair, or the picker would jump to a time other than the limit.
  if (SensorChannelParamsBlock* channel = ChannelOf(n)) StorePickedTime(channel->ti, At(TiPicker, n), kTiLimit, kTiPutBack);
  UIParamsChanged();
}

void TMainForm::DTP_HVRtd_ChnChange(int n) {
  if (SensorChannelParamsBlock* channel = ChannelOf(n)) StorePickedTime(channel->td, At(TdPicker, n), kTdLimit, kTdPutBack);
  UIParamsChanged();
}

void TMainForm::CB_HVROvershoot_ChnChange(int n) {
  const QComboBox* list = At(OvershootSelect, n);
  SensorChannelParamsBlock* channel = ChannelOf(n);
  if (!list || !channel || list->currentIndex() < 0) return;
  channel->Overshoot = static_cast<int16_t>(list->currentIndex());
  UIParamsChanged();
}

void TMainForm::FS_HVR_Ramp_C_t_ChnChange(int n) {
  const auto* edit = Named<QDoubleSpinBox>("FS_HVR_Ramp_C_t_Ch%1", n);
  SensorChannelParamsBlock* channel = ChannelOf(n);
  // The ramp has a conversion of its own that does not depend on the channel's sensor. Without a
  // result the old word stays.
  if (edit && channel)
    if (auto word = RampToWord(edit->value())) channel->Ramp_C_t = *word;
  UIParamsChanged();
}

void TMainForm::FS_HVR_SensorOffset_ChnChange(int n) {
  if (SensorChannelParamsBlock* channel = ChannelOf(n))
    StoreTemperature(channel->SensorOffset, n, At(SensorOffsetEdit, n));
  UIParamsChanged();
}

void TMainForm::SP_HVR_PowErr_ChnChange(int n) {
  const auto* edit = Named<QSpinBox>("SP_HVR_PowErr_Ch%1", n);
  if (SensorChannelParamsBlock* channel = ChannelOf(n); channel && edit)
    channel->PowErr = static_cast<int16_t>(edit->value());
  UIParamsChanged();
}

void TMainForm::SP_HVR_CDly_ChnChange(int n) {
  if (SensorChannelParamsBlock* channel = ChannelOf(n); channel && At(CDlyEdit, n))
    channel->CDly = static_cast<int16_t>(At(CDlyEdit, n)->value());
  UIParamsChanged();
}

// ---------------------------------------------------------------------------
// Alarm page
// ---------------------------------------------------------------------------

void TMainForm::SP_HVRALR_a_ChNoChange(int a) {
  auto* selector = Named<QSpinBox>("SP_HVRALR_%1_ChNo", a);
  AlarmBlockParamsBlock* alarm = AlarmOf(a);
  if (!selector || !alarm) return;
  // Zero or less is replaced by 1 in the selector itself, under an UpdatingScope, so the number
  // stored below is at least 1 and agrees with the display.
  if (selector->value() <= 0) {
    UpdatingScope updating(*this);
    selector->setValue(1);
  }
  const int channel = selector->value();
  // Must come before the next two calls, which find the alarm's channel through this word. If
  // alarm 3 moves from channel 1 to channel 2, TCSensorChangedUpdate(2) now matches alarm 3 and
  // gives it channel 2's range and decimals, and its three temperatures are then stored in channel
  // 2's scale.
  alarm->ALR_ChNo = static_cast<int16_t>(channel);
  TCSensorChangedUpdate(channel);
  StoreAlarmTemperatures(a);
  UIParamsChanged();
}

void TMainForm::FS_HVRAbsAlr_a_SETChange(int a) {
  // The scale comes from the watched channel: alarm 5 watching channel 2 is converted as channel
  // 2. The hysteresis and relative edits work the same way.
  if (AlarmBlockParamsBlock* alarm = AlarmOf(a)) StoreTemperature(alarm->AbsAlr_SET, alarm->ALR_ChNo, At(AlarmAbsSetEdit, a));
  UIParamsChanged();
}

void TMainForm::FS_HVRAHys_aChange(int a) {
  if (AlarmBlockParamsBlock* alarm = AlarmOf(a)) StoreTemperature(alarm->AHys, alarm->ALR_ChNo, At(AlarmHysEdit, a));
  UIParamsChanged();
}

void TMainForm::FS_HVRRAlr_aChange(int a) {
  if (AlarmBlockParamsBlock* alarm = AlarmOf(a)) StoreTemperature(alarm->RAlr, alarm->ALR_ChNo, At(AlarmRelEdit, a));
  UIParamsChanged();
}

void TMainForm::CB_HVRALRType_aChange(int a) {
  const auto* list = Named<QComboBox>("CB_HVRALRType_%1", a);
  AlarmBlockParamsBlock* alarm = AlarmOf(a);
  if (!list || !alarm || list->currentIndex() < 0) return;
  // The list position is the type number itself; UpdateControlEnable() compares against these
  // numbers, so the order of the list entries matters.
  alarm->ALRType = static_cast<int16_t>(list->currentIndex());
  UIParamsChanged();
}

// Writes the shown temperatures of channel n again, including those of the alarms that watch it.
// Call it after the edits have their new decimals and ranges, since it stores whatever they show
// at that moment.
void TMainForm::StoreChannelTemperatures(int n) {
  if (SetPairBlock* pair = SetPairOf(n)) {
    StoreTemperature(pair->SET_1, n, At(SET1Edit, n));
    StoreTemperature(pair->SET_2, n, At(SET2Edit, n));
  }
  if (SensorChannelParamsBlock* channel = ChannelOf(n)) {
    StoreTemperature(channel->H_HYS, n, At(HeatCoolHysEdit, n));
    StoreTemperature(channel->SensorOffset, n, At(SensorOffsetEdit, n));
  }
  for (int a = 1; a <= kUiChannels; ++a)
    if (AlarmOf(a)->ALR_ChNo == n) StoreAlarmTemperatures(a);
}

void TMainForm::StoreAlarmTemperatures(int a) {
  AlarmBlockParamsBlock* alarm = AlarmOf(a);
  if (!alarm) return;
  StoreTemperature(alarm->AbsAlr_SET, alarm->ALR_ChNo, At(AlarmAbsSetEdit, a));
  StoreTemperature(alarm->AHys, alarm->ALR_ChNo, At(AlarmHysEdit, a));
  StoreTemperature(alarm->RAlr, alarm->ALR_ChNo, At(AlarmRelEdit, a));
}

// ---------------------------------------------------------------------------
// Outputs page
// ---------------------------------------------------------------------------

void TMainForm::StoreOutput(int word, const QComboBox* combo) {
  if (!combo || combo->currentIndex() < 0 || word < 0 || word >= kOutputWords) return;
  // The word holds a code that depends on the model, not the row in the list, so the row is
  // translated first.
  State.Record.Image.OutputParams[word] =
      static_cast<int16_t>(OutputCodeOf(DeviceIndexOf(State.Record.DeviceId), combo->currentIndex()));
}

void TMainForm::CB_HVRAxxx_Output_RLYkChange(int k) {
  // Maps the relay number to its word: 1..4 go to words 0..3, 9 to word 8 and 10 to word 9. Other
  // numbers return without marking the record changed.
  if (k >= 1 && k <= 4) {
    StoreOutput(k - 1, Named<QComboBox>("CB_HVRAxxx_Output_RLY%1", k));
  } else if (k == 9 || k == 10) {
    // Relays 9 and 10 exist only on the ten-relay models.
    const DeviceModel* model = ModelAt(DeviceIndexOf(State.Record.DeviceId));
    // Words 8 and 9 are in use only when the model has more than eight outputs; an unknown device
    // is turned away here too.
    if (!model || model->Outputs <= kRelay9Word) return;
    StoreOutput(kRelay9Word + (k - 9), Named<QComboBox>("CB_HVRAxxx_Output_RLY%1", k));
  } else {
    return;
  }
  UIParamsChanged();
}

void TMainForm::CB_HVRAxxx_Output_SSRkChange(int k) {
  // SSR 1 goes to word 4 and SSR 4 to word 7. On a ten-relay model the same words belong to relays
  // 5 to 8.
  StoreOutput(kFirstSsrWord + k - 1, Named<QComboBox>("CB_HVRAxxx_Output_SSR%1", k));
  UIParamsChanged();
}

// ---------------------------------------------------------------------------
// Derived ranges and enabled states
// ---------------------------------------------------------------------------

void TMainForm::ApplySensorRanges(int n, const std::optional<SensorTypeInfo>& sensor) {
  if (!sensor) return;  // a type outside the list keeps the ranges it has
  // setRange() pulls a shown value that lies outside into the range. Outside an UpdatingScope,
  // that change runs the edit's handler and so reaches the record.
  for (QDoubleSpinBox* edit : {At(SET1Edit, n), At(SET2Edit, n)})
    if (edit) edit->setRange(sensor->Lowest, sensor->Highest);
  for (int a = 1; a <= kUiChannels; ++a)
    if (AlarmOf(a)->ALR_ChNo == n)
      if (QDoubleSpinBox* edit = At(AlarmAbsSetEdit, a)) edit->setRange(sensor->Lowest, sensor->Highest);
}

// Fits the edits of channel n, and of the alarms watching it, to the sensor type in the record.
// Callers must have stored the type, or the alarm's channel, beforehand.
void TMainForm::TCSensorChangedUpdate(int n) {
  const SensorChannelParamsBlock* channel = ChannelOf(n);
  if (!channel) return;
  const std::optional<SensorTypeInfo> sensor = SensorTypeAt(channel->SensorType);
  ApplySensorRanges(n, sensor);

  // A factor of 10 gives one decimal place and steps of 0.1; otherwise the edits show whole
  // numbers and step by 1.
  const bool tenths = ChannelFactor(State.Record.Image, n) == 10;
  const int decimals = tenths ? 1 : 0;
  const double step = tenths ? 0.1 : 1.0;
  for (QDoubleSpinBox* edit : {At(SET1Edit, n), At(SET2Edit, n), At(HeatCoolHysEdit, n), At(SensorOffsetEdit, n)})
    if (edit) {
      // Lowering the decimals rounds the shown value: 25.5 cannot stay 25.5 in an edit without
      // decimals.
      edit->setDecimals(decimals);
      edit->setSingleStep(step);
    }
  for (int a = 1; a <= kUiChannels; ++a) {
    if (AlarmOf(a)->ALR_ChNo != n) continue;
    for (QDoubleSpinBox* edit : {At(AlarmAbsSetEdit, a), At(AlarmHysEdit, a), At(AlarmRelEdit, a)})
      if (edit) {
        edit->setDecimals(decimals);
        edit->setSingleStep(step);
      }
    // An alarm's hysteresis may not be 0, whatever the channel's function. The minimum is set
    // after the decimals because Qt rounds it to them: 0.1 with no decimals would become 0.
    if (QDoubleSpinBox* hys = At(AlarmHysEdit, a)) hys->setMinimum(tenths ? 0.1 : 1.0);
  }
  // Comes last for the same reason: the minimum it sets is rounded to the decimals just chosen.
  HVRFunctionUpdateChange(n);
}

void TMainForm::HVRAxxxCheckUploadedSensorType(int n) {
  // The controls still show the previous record until the reset that follows
  // the upload: the new ranges must not write them into this one.
  UpdatingScope updating(*this);
  // The qel:: prefix reaches the free function; without it, this method's own name would hide that
  // function.
  qel::HVRAxxxCheckUploadedSensorType(State, Op, *this, n);
}

void TMainForm::HVRFunctionUpdateChange(int n) {
  const SensorChannelParamsBlock* channel = ChannelOf(n);
  QDoubleSpinBox* hys = At(HeatCoolHysEdit, n);
  if (!channel || !hys) return;
  // A cooling channel always has a hysteresis, which makes it an on/off channel.
  double minimum = 0.0;
  // With function 1 the smallest hysteresis is one step, 0.1 or 1. Other functions may go down to
  // 0, which UpdateControlEnable() takes as PID control.
  if (channel->Function == 1) minimum = ChannelFactor(State.Record.Image, n) == 10 ? 0.1 : 1.0;
  hys->setMinimum(minimum);
}

// Works out the enabled states from the record and from what the edits show.
// SetChannelControlsEnabled() switches the same controls on for a present channel, so this has to
// run after it.
void TMainForm::UpdateControlEnable() {
  // The clamp keeps n within the record, which is why the result of ChannelOf() is used below
  // without a check.
  const int channels = std::clamp(State.ChannelCount, 0, kMaxEntries);
  for (int n = 1; n <= channels; ++n) {
    const SensorChannelParamsBlock* channel = ChannelOf(n);
    if (QSpinBox* cdly = At(CDlyEdit, n)) cdly->setEnabled(channel->Function == 1);
    if (const QDoubleSpinBox* hys = At(HeatCoolHysEdit, n)) {
      // A shown 0.0 means PID and enables the five controls below; 0.1 or more disables them. The
      // threshold lies a hair under 0.1 so that rounding in the double cannot turn a shown 0.1
      // into PID.
      const bool pid = hys->value() < kShownTenth;  // on/off control once there is a hysteresis
      for (QWidget* w : {static_cast<QWidget*>(At(OvershootSelect, n)), static_cast<QWidget*>(At(PbcEdit, n)),
                         static_cast<QWidget*>(At(TiPicker, n)), static_cast<QWidget*>(At(TdPicker, n)),
                         static_cast<QWidget*>(At(CtEdit, n))})
        if (w) w->setEnabled(pid);
    }
    if (QDoubleSpinBox* set2 = At(SET2Edit, n))
      if (const QComboBox* input = At(SET2InputSelect, n)) set2->setEnabled(input->currentIndex() != 0);
  }
  for (int a = 1; a <= kUiChannels; ++a) {
    const int type = AlarmOf(a)->ALRType;
    // Types 8 and 9 disable all three alarm edits. Types 0 and 4 leave the absolute value and the
    // hysteresis enabled; another type, such as 2, leaves the relative value and the hysteresis.
    const bool sensorError = type == 8 || type == 9;
    const bool absolute = type == 0 || type == 4;
    if (QDoubleSpinBox* hys = At(AlarmHysEdit, a)) hys->setEnabled(!sensorError);
    if (QDoubleSpinBox* rel = At(AlarmRelEdit, a)) rel->setEnabled(!absolute && !sensorError);
    if (QDoubleSpinBox* abs = At(AlarmAbsSetEdit, a)) abs->setEnabled(absolute);
  }
}

}  // namespace qel
