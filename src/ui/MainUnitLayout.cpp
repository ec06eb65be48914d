// The window-level tables of control references, the helpers that reach
// controls by composed names, and the model-dependent layout.
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <algorithm>
#include <type_traits>

#include "MainUnitPrivate.h"

namespace qel {

// The second output row: four SSRs, or relays 5..8 on the ten-relay models,
// in the table's current language.
void TMainForm::SetSecondOutputRowTitles() {
  static constexpr Txt kSsrTitles[] = {Txt::l_hvr_ssr1titlecaption, Txt::l_hvr_ssr2titlecaption,
                                       Txt::l_hvr_ssr3titlecaption, Txt::l_hvr_ssr4titlecaption};
  static constexpr Txt kRelay5To8Titles[] = {Txt::l_hvr_rly5titlecaption, Txt::l_hvr_rly6titlecaption,
                                             Txt::l_hvr_rly7titlecaption, Txt::l_hvr_rly8titlecaption};
  // Read from State rather than from a model argument, so the titles can be set again without
  // selecting the model; OutputWordCount must be up to date. With 10 words, the first label gets
  // the relay 5 title.
  const bool tenRelays = State.OutputWordCount > 8;
  for (int k = 1; k <= 4; ++k)
    SetCaption(Named<QLabel>("L_HVRAxxx_SSR%1Title", k), tenRelays ? kRelay5To8Titles[k - 1] : kSsrTitles[k - 1]);
}

// Looks up the numbered controls once so that At() can reach them by number. Run it before any
// code that uses the tables; users still check for null, as a control may not exist.
void TMainForm::BindControlTables() {
  // The widget class to look for comes from the table's element type, so a table and its lookup
  // cannot disagree.
  auto bind = [this](auto& table, const char* pattern, int count) {
    using W = std::remove_pointer_t<typename std::decay_t<decltype(table)>::value_type>;
    // Filling starts at 1 to match the numbers in the control names. Entry 0 is left alone, and a
    // table needs room for count + 1 entries.
    for (int n = 1; n <= count; ++n) table[n] = Named<W>(pattern, n);
  };
  bind(SET1Edit, "FS_HVRSET_1_Channel%1", kUiChannels);
  bind(SET2InputSelect, "CB_HVRSET_2_InputSelect_Ch%1", kUiChannels);
  bind(SET2Edit, "FS_HVRSET_2_Channel%1", kUiChannels);
  bind(HeatCoolHysEdit, "FS_HVR_H_HYS_Ch%1", kUiChannels);
  bind(SensorOffsetEdit, "FS_HVR_SensorOffset_Ch%1", kUiChannels);
  bind(CDlyEdit, "SP_HVR_CDly_Ch%1", kUiChannels);
  bind(OvershootSelect, "CB_HVROvershoot_Ch%1", kUiChannels);
  bind(PbcEdit, "SP_HVRPbc_Ch%1", kUiChannels);
  bind(TiPicker, "DTP_HVRti_Ch%1", kUiChannels);
  bind(TdPicker, "DTP_HVRtd_Ch%1", kUiChannels);
  bind(CtEdit, "SP_HVRCt_Ch%1", kUiChannels);
  bind(AlarmAbsSetEdit, "FS_HVRAbsAlr_%1_SET", kUiChannels);
  bind(AlarmHysEdit, "FS_HVRAHys_%1", kUiChannels);
  bind(AlarmRelEdit, "FS_HVRRAlr_%1", kUiChannels);
  bind(WatchMeasStateLabel, "L_HVRA_WatchMOoRTitleCh%1", kUiChannels);
  bind(WatchMeasTempLabel, "L_HVRA_WatchMeasTempTitleCh%1", kUiChannels);
  bind(WatchCurrentSetLabel, "L_HVRA_WatchCurrentHeatSETCh%1", kUiChannels);
  bind(WatchRampStatusLabel, "L_HVRA_WatchRampingStatusCh%1", kUiChannels);
  bind(WatchRampSetLabel, "L_HVRA_WatchRampingCurrentSETCh%1", kUiChannels);
  bind(WatchAutotuneStatusLabel, "L_HVRA_WatchAutotuneStatusCh%1", kUiChannels);
  bind(WatchAutotuneTimeLabel, "L_HVRA_WatchAutotuneElapsedTimeCh%1", kUiChannels);
  bind(NetInContactPanel, "TP_ContactNetIn%1", kUiNetIns);
  bind(StartAutotuneButton, "BT_HVRxxxStartAutotuneCh%1", kUiChannels);
  bind(CancelAutotuneButton, "BT_HVRxxxCancelAutotuneCh%1", kUiChannels);
}

void TMainForm::SetChannelControlsEnabled(int channel, bool enabled) {
  // A new control that belongs to a channel must be added here, or it stays enabled for channels
  // the model lacks.
  static constexpr const char* kChannelControls[] = {
      "L_HVRChannel%1Title", "FS_HVRSET_1_Channel%1", "CB_HVRSET_2_InputSelect_Ch%1", "FS_HVRSET_2_Channel%1",
      "CB_HVRSensorType_Ch%1", "CB_HVRFunction_Ch%1", "FS_HVR_H_HYS_Ch%1", "SP_HVRCt_Ch%1",
      "SP_HVRPbc_Ch%1", "DTP_HVRti_Ch%1", "DTP_HVRtd_Ch%1", "CB_HVROvershoot_Ch%1",
      "FS_HVR_Ramp_C_t_Ch%1", "FS_HVR_SensorOffset_Ch%1", "SP_HVR_PowErr_Ch%1", "SP_HVR_CDly_Ch%1"};
  for (const char* pattern : kChannelControls)
    if (QWidget* w = Named<QWidget>(pattern, channel)) w->setEnabled(enabled);
}

void TMainForm::SetWatchTitleEnabled(int channel, bool enabled) {
  if (QWidget* w = Named<QWidget>("L_HVRA_WatchTitleCh%1", channel)) w->setEnabled(enabled);
}

void TMainForm::SetAutotuneButtonsEnabled(int channel, bool enabled) {
  for (const char* pattern : {"BT_HVRxxxStartAutotuneCh%1", "BT_HVRxxxCancelAutotuneCh%1"})
    if (QWidget* w = Named<QWidget>(pattern, channel)) w->setEnabled(enabled);
}

void TMainForm::ConfigureAlarmChannelSelectors(int channelCount) {
  // Without this scope, setting the value to 1 would run SP_HVRALR_a_ChNoChange() and write
  // channel 1 into the alarms of the record.
  UpdatingScope updating(*this);
  for (int a = 1; a <= kUiChannels; ++a) {
    auto* selector = Named<QSpinBox>("SP_HVRALR_%1_ChNo", a);
    if (!selector) continue;
    selector->setMinimum(1);
    selector->setMaximum(channelCount);
    selector->setValue(1);
    // With one channel the selector cannot be stepped away from 1.
    selector->setSingleStep(channelCount == 1 ? 0 : 1);
  }
}

// Replaces the entries with those of a table that must end in kListEnd, the only thing that stops
// the loop. The scope keeps the index changes caused by clearing and filling from being stored as
// edits.
void TMainForm::FillListFromTable(QComboBox* combo, const std::string_view* table) {
  if (!combo || !table) return;
  UpdatingScope updating(*this);
  combo->clear();
  int count = 0;
  for (; table[count] != kListEnd; ++count) combo->addItem(Q(table[count]));
  combo->setMaxVisibleItems(count);
  // Qt selects the first item added to an empty combo box, so the selection has to be removed
  // explicitly.
  combo->setCurrentIndex(-1);  // nothing selected until the refresh selects an item
}

void TMainForm::UpdateUICommon() {
  QTabWidget* tabs = ui->PC_MTabs;
  tabs->setVisible(true);
  tabs->setTabVisible(tabs->indexOf(ui->TS_MODBUS), true);
  tabs->setCurrentWidget(ui->TS_MODBUS);
  SetMenuModelState(true);
}

// Fits State and the window to a device. For a known id it stamps the record, copies the model's
// counts into State, lays out the pages and finally shows the record. An unknown id leaves the
// record and the rest of the layout alone and just makes the message page available.
void TMainForm::SelectMDevicexxx(uint16_t deviceId, uint16_t /*firmwareRev: the catalogue's revision is stamped*/) {
  // Held until the method returns: filling lists and changing limits below would otherwise write
  // the controls' passing values into the record.
  UpdatingScope updating(*this);
  QTabWidget* tabs = ui->PC_MTabs;

  if (const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId))) {
    State.Record.DeviceId = model->DeviceId;
    State.Record.FirmwareRev = model->FirmwareRevision;
    State.DeviceTitle = DeviceTitleOf(*model);
    // The counts must be in State before the layout steps below, which read them from there.
    State.ChannelCount = model->Channels;
    State.NetInCount = model->NetInputs;
    State.DigitalInputCount = model->DigitalInputs;
    State.OutputWordCount = model->Outputs;
    State.MaxBaudIndex = 2;

    UpdateUICommon();
    for (QWidget* page : {ui->TS_HVRControl, ui->TS_HVRAlarm, ui->TS_HVRAxxxOutputs, ui->TS_HVRWatch})
      tabs->setTabVisible(tabs->indexOf(page), true);
    // These two pages depend on switches in State, not on the model.
    tabs->setTabVisible(tabs->indexOf(ui->TS_HVRCalibration), State.CalibrationEnabled);
    tabs->setTabVisible(tabs->indexOf(ui->TS_HVREncoder), State.EncoderModeEnabled);

    for (int n = 1; n <= kUiChannels; ++n) {
      // Channels the model lacks are disabled but stay visible: with 4 channels, number 5 and up
      // are greyed out.
      const bool present = n <= State.ChannelCount;
      SetChannelControlsEnabled(n, present);
      SetWatchTitleEnabled(n, present);
      SetAutotuneButtonsEnabled(n, present);
    }

    const bool tenRelays = model->Outputs > 8;
    SetSecondOutputRowTitles();

    for (int k = 1; k <= 4; ++k) {
      FillListFromTable(Named<QComboBox>("CB_HVRAxxx_Output_RLY%1", k), model->OutputSourceNames);
      // The SSR combos offer the same sources as the relays, since on a ten-relay model they stand
      // for relays 5 to 8.
      FillListFromTable(Named<QComboBox>("CB_HVRAxxx_Output_SSR%1", k), model->OutputSourceNames);
    }
    if (tenRelays) {
      FillListFromTable(ui->CB_HVRAxxx_Output_RLY9, model->OutputSourceNames);
      FillListFromTable(ui->CB_HVRAxxx_Output_RLY10, model->OutputSourceNames);
    }
    for (int n = 1; n <= kUiChannels; ++n) FillListFromTable(At(SET2InputSelect, n), model->InputList);

    for (QWidget* w : {static_cast<QWidget*>(ui->CB_HVRAxxx_Output_RLY9), static_cast<QWidget*>(ui->CB_HVRAxxx_Output_RLY10),
                       static_cast<QWidget*>(ui->L_HVRAxxx_RLY9Title), static_cast<QWidget*>(ui->L_HVRAxxx_RLY10Title)})
      w->setVisible(tenRelays);
    // Panels 1 to 8 are left as they are; a model with 10 inputs shows panels 9 and 10 and hides
    // the higher ones.
    for (int k = 9; k <= kUiNetIns; ++k)
      if (QLabel* panel = At(NetInContactPanel, k)) panel->setVisible(k <= model->NetInputs);

    // The selectors' range and step follow the model before the refresh shows
    // the record's channels in them (a file or a module may bring any value).
    ConfigureAlarmChannelSelectors(State.ChannelCount);
    // Comes after the lists are filled, because filling leaves them without a selection and the
    // refresh needs the entries to select from.
    Update_Content();
  }

  // Outside the model branch on purpose of reach: messages stay readable for an unknown device
  // too.
  tabs->setTabVisible(tabs->indexOf(ui->TS_Messages), true);
  tabs->setTabEnabled(tabs->indexOf(ui->TS_Messages), true);
  ui->TS_Messages->setEnabled(true);
  ui->BT_ClearDebug->setEnabled(true);
  ui->BT_ClearDebug->setVisible(true);
  ui->DebugMemo->setEnabled(true);
  ui->DebugMemo->setVisible(true);
}

// The watch page's two status grids: rows of 23 px, the grid as high as its
// rows; the CRC grid 10 px to the right of the status grid.
void TMainForm::LayOutStatusGrids() {
  constexpr int kRowHeight = 23;
  auto layOut = [](QTableWidget* grid, int x, int firstWidth, int secondWidth) {
    // Lowers the header's own minimum, which could otherwise keep the rows taller than kRowHeight.
    grid->verticalHeader()->setMinimumSectionSize(1);
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowHeight(r, kRowHeight);
    grid->setColumnWidth(0, firstWidth);
    grid->setColumnWidth(1, secondWidth);
    // The frame takes room on both sides, so it counts twice. With a frame of 1 px, 5 rows need 5
    // * 23 + 2 = 117 px.
    const int frame = 2 * grid->frameWidth();
    grid->setGeometry(x, grid->y(), firstWidth + secondWidth + frame, grid->rowCount() * kRowHeight + frame);
  };
  QTableWidget* status = ui->SG_HVRAStatus;
  layOut(status, status->x(), 95, 45);
  // The status grid must be laid out first, as its new width sets this position. With x = 20 and a
  // 1 px frame it is 95 + 45 + 2 = 142 px wide, and the CRC grid starts at 172.
  layOut(ui->SG_HVRAStatusCRC, status->x() + status->width() + 10, 120, 40);
  layOut(ui->SG_HVRAUstBaskiStatus, ui->SG_HVRAUstBaskiStatus->x(), 135, 135);
}

}  // namespace qel
