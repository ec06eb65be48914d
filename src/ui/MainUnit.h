// The main window: every control of the editor, the main menu, the window-level
// tables of control references, the workspace operations (re-initialisation,
// reset, model selection, refresh) and the change handlers that write each
// edit straight into the configuration record.
//
// The implementation is split by concern: MainUnit.cpp (start, activation,
// workspace, close), MainUnitMenus.cpp, MainUnitLayout.cpp (tables, helpers,
// model layout), MainUnitEditing.cpp (change handlers), MainUnitRefresh.cpp
// (refresh from the record), MainUnitCaptions.cpp and MainUnitWatch.cpp.
#pragma once

#include <QColor>
#include <QMainWindow>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Calibration.h"
#include "Compare.h"
#include "CompareWindow.h"
#include "Encoder.h"
#include "FileDialogs.h"
#include "ModbusLink.h"
#include "Ports.h"
#include "QELLanguages.h"
#include "QEL_Declarations.h"
#include "Report.h"
#include "ScanTrend.h"
#include "SerialDevices.h"
#include "SerialPort.h"
#include "TrendView.h"
#include "WatchScan.h"
#include "WindowLine.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QMenu;
class QPainter;
class QPlainTextEdit;
class QRadioButton;
class QRect;
class QScrollBar;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;
class QWidget;

namespace Ui {
class TMainForm;
}

namespace qel {

// The one colour that stands for the Windows system colours the module's
// original screens name (switched-off contact panels, the idle scan toggle).
inline const QColor kNeutralSystemColour{0xD4, 0xD0, 0xC8};
inline const QColor kSilver{192, 192, 192};
inline const QColor kRed{255, 0, 0};

inline constexpr int kWindowClientWidth = 1018;
inline constexpr int kWindowClientHeight = 690;
inline constexpr int kTimer1IntervalMs = 100;
inline constexpr int kUiChannels = 4;  // channel columns and alarm blocks on the pages
inline constexpr int kUiNetIns = 10;

// A table of control references with room for 16 entries, entry n at [n].
template <typename W>
using ControlTable = std::array<W*, kMaxEntries + 1>;

// Entry n of a table, nullptr outside 1..16 or where the entry is empty.
template <typename W>
W* At(const ControlTable<W>& table, int n) {
  return n >= 1 && n <= kMaxEntries ? table[n] : nullptr;
}

class TrafficLogView;
class THelpForm;
class WindowManagerCloseWatch;

class TMainForm : public QMainWindow, public FormOperations, public WatchView, public CalibrationView {
  Q_OBJECT

 public:
  // The window owns the Modbus link on this serial port and clock.
  TMainForm(SharedState& state, Operator& op, QELLanguages& texts, SerialPort& port, Clock& clock,
            QWidget* parent = nullptr);
  ~TMainForm() override;


  // ---- start-up and workspace
  // First-activation steps; runs once (the first show of the window calls it).
  void FormActivate();
  bool Activated() const { return activated; }
  void ReGenarateForm() override;
  void ResetForm() override;
  // True when there is nothing to lose or the user answers Yes.
  bool ConfirmDiscard(const std::string& message);

  // ---- model layout
  void SelectMDevicexxx(uint16_t deviceId, uint16_t firmwareRev) override;
  void UpdateUICommon();
  void SetSecondOutputRowTitles();
  void SetChannelControlsEnabled(int channel, bool enabled);
  void SetWatchTitleEnabled(int channel, bool enabled);
  void SetAutotuneButtonsEnabled(int channel, bool enabled);
  void ConfigureAlarmChannelSelectors(int channelCount);
  // Replaces the items of a list with a table's entries up to "end".
  void FillListFromTable(QComboBox* combo, const std::string_view* table);

  // ---- editing
  void UIParamsChanged() override;
  void UIParamsSaved() override;
  void UpdateControlEnable();
  void TCSensorChangedUpdate(int channel) override;
  void HVRFunctionUpdateChange(int channel);
  // After an upload: a sensor type the record's model does not support is
  // set back to "T/C J", with one warning box naming the channel.
  void HVRAxxxCheckUploadedSensorType(int channel);

  // ---- refresh and captions
  void Update_Content() override;
  void ApplyLanguage();
  void Update_Language();

  // ---- status displays
  void ShowWatchValues() override;
  void ShowWatchValues(bool forceDashes);
  void ShowNetInPanel(int n);

  // ---- device
  // The window's line (WindowLine.h): its thread owns the link to the module
  // (traffic log in the Messages memo), the watch scan and the calibration
  // run that work on it. The window uses these objects itself only while
  // the line is idle or waits for the window (LineParked).
  ModbusLink& Link() { return line->Link; }
  WatchScan& Scan() { return line->Scan; }
  // No device work posted to the line and not yet reported back.
  bool LineIdle() const { return !line->Busy(); }
  bool LineParked() const { return line->Parked(); }
  // Data Transfer > Check Device Type and Revision.
  void MI_Device_ID_RevClick();
  // Data Transfer > Download to Device, Upload from Device, Restart Device.
  void MI_DownloadToDeviceClick();
  void MI_UploadFromDeviceClick();
  void MI_RestartDeviceClick();
  // Start/Cancel Autotune of channel 1..4 on the Watch tab.
  void BT_HVRxxxStartAutotuneChnClick(int n);
  void BT_HVRxxxCancelAutotuneChnClick(int n);
  // READ / SET NetIns in Device under the NetIn test panels.
  void TB_READNetInsInDeviceClick();
  void TB_SETNetInsInDeviceClick();
  // True while a transfer or command runs on the line (the editor is disabled meanwhile).
  bool DeviceOperationRunning() const { return deviceBusy; }
  // Data Transfer > Trend... and the Watch page's Trend... button: the trend
  // window of the watch scan (MainUnitTrend.cpp). The trend itself takes
  // every cycle of every scan, whether the window is open or not.
  void MI_TrendClick();
  ScanTrend& Trend() { return *trend; }
  TrendView* TrendWindow() const { return trendView.get(); }
  // The Watch tab's Scan/Stop toggle and the NetIn contact panels (labels
  // that act as buttons), and the two NetIn buttons.
  void TP_HVRWatchScanButtonClick();
  void TP_ContactNetInnClick(int n);
  void TB_NetInAllONClick();
  void TB_NetInAllOFFClick();
  // Cell painters of the two status grids, called after the grid's own drawing.
  void SG_HVRAStatusDrawCell(QPainter& painter, int column, int row, const QRect& rect);
  void SG_HVRAStatusCRCDrawCell(QPainter& painter, int column, int row, const QRect& rect);
  // WatchView: what the scan shows besides the live values.
  void SetScanToggle(std::string_view caption, WatchColour colour) override;
  void ShowScanCounters(bool visible, uint32_t scanCount, uint32_t commErrorCount) override;
  void ShowWatchDashes() override;
  void RedrawStatusGrids() override;
  void SetEncoderPanelEnabled(bool enabled) override;
  void UpdateUstBaskiScan(bool clear) override;

  // ---- calibration and encoder pages (MainUnitCalibration.cpp)
  CalibrationRun& Calibration() { return line->Calibration; }
  // File > Calibration: the masked prompts for the service codes, checked
  // against the data folder's service file.
  void MI_CalibrationClick();
  void P_HVRCalibrationStartSaveButtonClick();
  // The six adjusters (SB_HVRCalibrationmVx1Change and the others): the
  // upper arrow adds the bar's step, the lower one subtracts it.
  void SB_HVRCalibrationChange(QScrollBar* bar, CalibrationQuantity quantity, int step);
  // The five arming radio buttons (RB_Encoder_mm_DownChange and the others),
  // on every change of their checked state.
  void RB_EncoderChange(int action, bool checked);
  // The five setting buttons and the two "All Outs" buttons.
  void EncoderButtonClick(int button);
  void Timer1Timer();
  void SG_HVRAUstBaskiStatusDrawCell(QPainter& painter, int column, int row, const QRect& rect);
  // CalibrationView
  void SetCalibrationButton(std::string_view caption, WatchColour colour) override;
  void EnableHVRACalibrationDataDisplay(bool ohmRow) override;
  void DisableHVRACalibrationDataDisplay() override;
  void UpdateHVRACalibrationDataDisplay() override;

 private:
  void SetUpDevice(SerialPort& port, Clock& clock);
  void SetUpCalibrationAndEncoder();
  void SetCalibrationDisplayEnabled(bool enabled, bool ohmRow);
  // Unchecks the five arming radio buttons once the armed action's 7 seconds
  // have passed on the clock; true when it did.
  bool DisarmIfLapsed();
  // A device-layer text in the current language (its English text when the
  // table has no entry with that default).
  QString Shown(std::string_view english) const;
  void PaintCell(QPainter& painter, const std::optional<GridCell>& cell, const QRect& rect);
  // A device operation as the line runs it: the workflow on the line's
  // state, link, operator and form operations.
  using LineOperation = std::function<void(SharedState&, ModbusLink&, Operator&, FormOperations&)>;
  // Runs a transfer or command on the line with the editor disabled; `done`
  // follows on the window's thread. While the line is busy (a scan, a
  // calibration) the workflow meets a held port instead and refuses with
  // its usual boxes. A close asked for meanwhile waits for its end.
  void RunDeviceOperation(LineOperation operation, std::function<void()> done = {});
  // The workflow run on the window's thread against a copy of the state
  // whose port is held, over no line: the boxes of a refusal, nothing else.
  void RefuseWhileLineBusy(const std::function<void(SharedState&, ModbusLink&)>& refuse);
  // The editor, the device commands and the workspace menus while a
  // transfer or command runs.
  void SetEditorEnabledForLine(bool enabled);
  // Ends a running scan or calibration (quietly when the window closes) and
  // releases the port: at once when the line is parked, else between its
  // next two cycles.
  void StopLineLoops(bool quiet);
  // The status grids live on the Watch page: while another page is in front
  // their cells are not compared, and the page is brought up to date when it
  // comes to the front (PC_MTabsChange).
  bool WatchPageInFront() const;
  bool deviceBusy = false;
  bool closePending = false;
  // Sees the window manager's close requests that a box up during an
  // operation keeps from the close handler.
  std::unique_ptr<WindowManagerCloseWatch> closeWatch;
  Clock& clock;
  std::unique_ptr<ScanTrend> trend;
  std::unique_ptr<TrendView> trendView;  // created at its first opening
  void SetUpTrend(Clock& clock);
  void ApplyTrendLanguage();
  EncoderArming encoderArming;
  // Last: its thread is joined (the destructor) before anything it lends goes.
  std::unique_ptr<WindowLine> line;

 public:

  // ---- window-level tables (filled at the first activation)
  ControlTable<QDoubleSpinBox> SET1Edit{};
  ControlTable<QComboBox> SET2InputSelect{};
  ControlTable<QDoubleSpinBox> SET2Edit{};
  ControlTable<QDoubleSpinBox> HeatCoolHysEdit{};
  ControlTable<QDoubleSpinBox> SensorOffsetEdit{};
  ControlTable<QSpinBox> CDlyEdit{};
  ControlTable<QComboBox> OvershootSelect{};
  ControlTable<QSpinBox> PbcEdit{};
  ControlTable<QTimeEdit> TiPicker{};
  ControlTable<QTimeEdit> TdPicker{};
  ControlTable<QSpinBox> CtEdit{};
  ControlTable<QDoubleSpinBox> AlarmAbsSetEdit{};
  ControlTable<QDoubleSpinBox> AlarmHysEdit{};
  ControlTable<QDoubleSpinBox> AlarmRelEdit{};
  ControlTable<QLabel> WatchMeasStateLabel{};
  ControlTable<QLabel> WatchMeasTempLabel{};
  ControlTable<QLabel> WatchCurrentSetLabel{};
  ControlTable<QLabel> WatchRampStatusLabel{};
  ControlTable<QLabel> WatchRampSetLabel{};
  ControlTable<QLabel> WatchAutotuneStatusLabel{};
  ControlTable<QLabel> WatchAutotuneTimeLabel{};
  ControlTable<QLabel> NetInContactPanel{};
  ControlTable<QPushButton> StartAutotuneButton{};
  ControlTable<QPushButton> CancelAutotuneButton{};
  TrafficLogView* LogMemoRef = nullptr;
  QLabel* InfoLabelRef = nullptr;

  QTimer* Timer1 = nullptr;

  SharedState& State;
  Operator& Op;
  QELLanguages& Texts;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // While a whole-record operation (refresh, reset, layout) sets controls,
  // their change handlers stay silent: only the user's own edits reach the
  // record and the change flags.
  class UpdatingScope {
   public:
    explicit UpdatingScope(TMainForm& form) : form(form) { ++form.updatingDepth; }
    ~UpdatingScope() { --form.updatingDepth; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

   private:
    TMainForm& form;
  };
  bool Updating() const { return updatingDepth > 0; }

  // A control found by a name composed of a pattern ("FS_HVRSET_1_Channel%1")
  // and a number; nullptr when no control has that name.
  template <typename W>
  W* Named(const char* pattern, int number) const;
  template <typename W>
  W* Named(const QString& name) const;

  // ---- construction (MainUnit.cpp, MainUnitMenus.cpp, MainUnitEditing.cpp)
  void ApplyDesignTimeState();
  void ConnectMenu();
  void ConnectEditingHandlers();
  void BindControlTables();

  // ---- workspace steps
  void SetMenuModelState(bool modelSelected);
  void LayOutStatusGrids();

  // ---- menu commands
  void MI_ModelClick(int position);
  void MI_HVRA1TPClick();
  void MI_HVRA2TClick();
  void MI_HVRA1TP_10RClick();
  void MI_HVRA2T_10RClick();
  void MI_ClearEntryClick();
  void MI_ExitPrgClick();
  void MI_TurkishClick();
  void MI_EnglishClick();
  void MI_COMnClick(int number);
  // Data Transfer > Select Port > Port Map...
  void MI_PortMapClick();
  // Data Transfer > Select Port > Module Address...: the module's own
  // address on a shared line (LinkState::GivenAddress), kept in the
  // settings file; refused while the line works.
  void MI_ModuleAddressClick();
  // The item's caption names the address when there is one.
  void ShowModuleAddress();
  // Beside each COM name in the Select Port menu the device it opens, greyed
  // where that device is absent.
  void ShowPortDevices();
  void PC_MTabsChange(int index);
  void BT_ClearDebugClick();
  // The Messages log's "Save log as...": the whole log to a text file.
  void DebugMemoSaveAsClick();

  // ---- change handlers (n: channel 1..4, a: alarm block 1..4, k: output)
  void SE_DeviceAddressChange();
  void CB_BaudRateChange();
  void CB_StopBitParityChange();
  void SE_ResponseDelayChange();
  void CG_AccessWritesItemClick();
  void FS_HVRSET_1_ChannelnChange(int n);
  void FS_HVRSET_2_ChannelnChange(int n);
  void CB_HVRSET_2_InputSelect_ChnChange(int n);
  void CB_HVRSensorType_ChnChange(int n);
  void CB_HVRFunction_ChnChange(int n);
  void FS_HVR_H_HYS_ChnChange(int n);
  void SP_HVRCt_ChnChange(int n);
  void SP_HVRPbc_ChnChange(int n);
  void DTP_HVRti_ChnChange(int n);
  void DTP_HVRtd_ChnChange(int n);
  void CB_HVROvershoot_ChnChange(int n);
  void FS_HVR_Ramp_C_t_ChnChange(int n);
  void FS_HVR_SensorOffset_ChnChange(int n);
  void SP_HVR_PowErr_ChnChange(int n);
  void SP_HVR_CDly_ChnChange(int n);
  void SP_HVRALR_a_ChNoChange(int a);
  void FS_HVRAbsAlr_a_SETChange(int a);
  void FS_HVRAHys_aChange(int a);
  void FS_HVRRAlr_aChange(int a);
  void CB_HVRALRType_aChange(int a);
  void CB_HVRAxxx_Output_RLYkChange(int k);
  void CB_HVRAxxx_Output_SSRkChange(int k);

  // ---- editing helpers
  SetPairBlock* SetPairOf(int n);
  SensorChannelParamsBlock* ChannelOf(int n);
  AlarmBlockParamsBlock* AlarmOf(int a);
  void StoreTemperature(int16_t& word, int channel, const QDoubleSpinBox* edit);
  void StoreOutput(int word, const QComboBox* combo);
  void StorePickedTime(int16_t& word, QTimeEdit* picker, int limit, std::string_view putBack);
  // After a sensor type or an alarm's input channel changed, the temperatures
  // keep the numbers on screen and are stored in the channel's new scale.
  void StoreChannelTemperatures(int n);
  void StoreAlarmTemperatures(int a);
  void ApplySensorRanges(int n, const std::optional<SensorTypeInfo>& sensor);

  // ---- refresh helpers
  void ShowTemperature(QDoubleSpinBox* edit, int channel, int16_t word);
  static void SelectItem(QComboBox* combo, int index);
  static void ShowSeconds(QTimeEdit* picker, int seconds);
  void RefreshOutputs();
  void SetCaption(QWidget* control, Txt text);
  void SetCaption(QWidget* control, const QString& text);
  void SetActionCaption(QAction* action, Txt text);

  std::unique_ptr<Ui::TMainForm> ui;
  bool activated = false;
  int updatingDepth = 0;

  // ---- files (MainUnitFiles.cpp): File > Save, Save As and Open, and the
  // program file whose folder holds the data folder and the settings file
 public:
  // The running program's file unless set; set it before the first
  // activation (tests point it into a scratch folder).
  void SetProgramFile(const std::filesystem::path& path);
  // Where the serial devices are looked for (/dev; tests give a tree of their own).
  void SetDeviceRoot(const std::filesystem::path& root) { deviceRoot = root; }
  std::filesystem::path ProgramFile() const;
  // The Save As and Open dialogs; nullptr brings back the window's own.
  void SetFileDialogs(FileDialogs* dialogs);

 private:
  void ConnectFileMenu();
  FileDialogs& Dialogs();
  void MI_FileSaveClick();
  void MI_FileSaveAsClick();
  void MI_FileOpenClick();

  std::filesystem::path programFile;
  std::filesystem::path deviceRoot = kDeviceRoot;
  // Told once per run: no usable data folder (an installed program whose
  // user data directory cannot be used), and which refused port map the
  // traffic log has last been told of ("" none).
  bool toldDataFolderProblem = false;
  std::string toldPortMapRefusal;
  std::string PortMapRefusalText() const;
  void TellRefusedPortMap();
  std::unique_ptr<FileDialogs> ownDialogs;
  FileDialogs* injectedDialogs = nullptr;

  // ---- help (MainUnitHelp.cpp): About / License and Check for Updates...
 public:
  // The about box, created with the window and living as long as it.
  THelpForm& HelpForm() { return *helpForm; }
  void MI_AboutLicenseClick();
  void MI_CheckNewVersionClick();

 private:
  void ConnectHelpMenu();
  THelpForm* helpForm = nullptr;

  // ---- comparison and report (MainUnitReport.cpp): Data Transfer > Compare
  // with Device... and File > Export Report...
 public:
  void MI_CompareWithDeviceClick();
  void MI_ExportReportClick();
  // The window of the last comparison; nullptr before the first.
  CompareWindow* CompareView() const { return compareView.get(); }

 private:
  void ConnectReportMenu();
  void TakeFromDevice();
  // The decimal separator the number fields write in the user's locale.
  char DecimalPoint() const;
  std::unique_ptr<CompareWindow> compareView;
  ModuleConfiguration comparedModule;
  // The module the last connection search found, kept for reports.
  std::optional<ReportModule> lastModule;
};

}  // namespace qel
