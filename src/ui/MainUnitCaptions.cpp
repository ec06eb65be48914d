// Captions: every text of the window from the table of named texts, written
// at the end of every refresh.
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

#include "AccessKeys.h"
#include "HelpFormUnit.h"
#include "LabelFit.h"
#include "MainUnitPrivate.h"
#include "TrafficLogView.h"
#include "ValueMark.h"
#include "PoCatalogue.h"

namespace qel {

// Picks the setter by the control's run-time type: label, button, group box, and last a page of
// PC_MTabs, whose caption lives on the tab and not in the page. A null control fails each cast and
// the last test, so nothing happens; a widget of another kind that is no tab page is passed over
// silently.
void TMainForm::SetCaption(QWidget* control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    // Labels and buttons go through the LabelFit helpers rather than a bare setText. A caption
    // written past this method would miss that step.
    SetLabelText(label, text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
    FitCaption(button);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (control && ui->PC_MTabs->indexOf(control) >= 0) {
    // The tab is addressed by the index found now, so the caption reaches the right page whatever
    // its place in the tab bar. indexOf gives -1 for a widget that is not a page, which the
    // condition above rules out.
    ui->PC_MTabs->setTabText(ui->PC_MTabs->indexOf(control), text);
  }
}

// The text is looked up at the moment of the call and copied into the control. Nothing ties the
// control to the table afterwards, so a change of language shows only once the captions are
// written again.
void TMainForm::SetCaption(QWidget* control, Txt text) { SetCaption(control, Q(Texts.Text(text))); }

// A QAction is not a QWidget, so it cannot go through SetCaption and has its own setter. A null
// action is ignored.
void TMainForm::SetActionCaption(QAction* action, Txt text) {
  if (action) action->setText(Q(Texts.Text(text)));
}

namespace {
// Qt's own texts (the buttons of message boxes, the file dialogs) in the
// chosen language, from Qt's translations when the system has them; English
// is Qt's own language.
void ApplyToolkitLanguage(std::string_view code) {
  // Holds the installed translator between calls, null while Qt speaks English. Installing does
  // not pass ownership to the application, so this function alone deletes it.
  static QTranslator* translator = nullptr;
  // Starts as "en" because Qt needs no translator for English: a first call with "en" returns at
  // once. It is a string of its own, since the view passed in may not outlive the call.
  static std::string applied = "en";
  // Without an application object there is nothing to install into. Leaving before `applied` is
  // changed lets a later call with the same code still do the work.
  if (!QCoreApplication::instance() || applied == code) return;
  // Noted before the load is tried, so a language whose translation file is absent is not looked
  // for at every refresh. It is tried again only after another code has been applied in between.
  applied = std::string(code);
  // The old translator goes first, also on the way back to English. If it stayed installed, Qt
  // would still find its texts wherever the new language had none.
  if (translator) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
  }
  if (code == "en") return;
  auto* loaded = new QTranslator;
  // The code completes the base name, so "tr" looks for qtbase_tr in Qt's own translations folder;
  // load adds the file suffix itself.
  if (loaded->load(QStringLiteral("qtbase_") + Q(code), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
  } else {
    // After a failed load `translator` stays null and Qt's texts fall back to English, while the
    // window's own captions still follow the table.
    delete loaded;
  }
}
}  // namespace

// The catalogue of the record's language, looked up beside the program file,
// gives the table its texts; then every caption is written from the table.
// Any other language flag leaves the table as it is.
void TMainForm::ApplyLanguage() {
  if (const std::optional<std::string_view> code = LanguageCode(State.Record.Language)) {
    // The full path is split below: the folder says where to look for the catalogue, and the
    // program's file name is passed along with it.
    const std::filesystem::path program = ProgramFile();
    // Qt's own texts follow only a language the table has really switched
    // to, so a box never mixes English text with Turkish buttons.
    if (SetDefaultLang(*code, program.parent_path().string(), program.filename().string(), Texts))
      ApplyToolkitLanguage(*code);
  }
  // Runs even when no language was recognised or the switch failed, because the captions also
  // depend on other state, such as the file name, the device title and the scan flag.
  Update_Language();
}

// Writes captions, but also puts the calibration page and the live watch values back to their idle
// look, so a call has effects beyond the texts. It can be repeated at will: each text is built
// afresh, never appended to what the control shows.
void TMainForm::Update_Language() {
  setWindowTitle(Q(TitleText(State.CurrentFileName)));

  // Menus.
  ui->MI_File->setTitle(Q(Texts.Text(Txt::filecaption)));
  SetActionCaption(ui->MI_SelectDevice, Txt::selectdevicecaption);
  // Models count from 1. The menu item is found by the name stored with the model, and a model
  // without an item in the window is skipped.
  for (int p = 1; p <= kModelCount; ++p)
    if (auto* item = Named<QAction>(Q(ModelAt(p)->MenuItemName))) item->setText(Q(ModelMenuCaption(*ModelAt(p))));
  // Models 3 and 4 are reached by opening a file or uploading, never by New.
  for (QAction* hidden : {ui->Separator6, ui->Separator12, ui->MI_HVRA1TP_10R, ui->MI_HVRA2T_10R})
    hidden->setVisible(false);
  // Entries that open a submenu are QMenu objects and take setTitle; the single commands are
  // actions and go through SetActionCaption.
  ui->MI_FileNew->setTitle(Q(Texts.Text(Txt::filenewcaption)));
  SetActionCaption(ui->MI_FileOpen, Txt::fileopencaption);
  SetActionCaption(ui->MI_FileSave, Txt::filesavecaption);
  SetActionCaption(ui->MI_FileSaveAs, Txt::filesaveascaption);
  SetActionCaption(ui->MI_ExitPrg, Txt::exitprgcaption);
  SetActionCaption(ui->MI_ClearEntry, Txt::clearentrycaption);
  SetActionCaption(ui->DebugMemo->CopyAction(), Txt::debugmemocopycaption);
  SetActionCaption(ui->DebugMemo->SelectAllAction(), Txt::debugmemoselectallcaption);
  SetActionCaption(ui->DebugMemo->SaveAsAction(), Txt::debugmemosaveascaption);
  SetActionCaption(ui->MI_Calibration, Txt::mi_calibrationcaption);
  ui->MI_Language->setTitle(Q(Texts.Text(Txt::languagecaption)));
  SetActionCaption(ui->MI_Turkish, Txt::languageturkishcaption);
  SetActionCaption(ui->MI_English, Txt::languageenglishcaption);
  ui->MI_DataTranfer->setTitle(Q(Texts.Text(Txt::datatransfercaption)));
  ui->MI_SelectPort->setTitle(Q(Texts.Text(Txt::selectportcaption)));
  // Port names are the same in every language, so they are built from the number: 20 finds
  // MI_COM20 and shows "COM20". The list is not contiguous, and a port item outside it gets no
  // text here.
  for (int number : {1, 2, 3, 4, 20, 21})
    if (auto* item = Named<QAction>("MI_COM%1", number)) item->setText(QStringLiteral("COM%1").arg(number));
  SetActionCaption(ui->MI_PortMap, Txt::portmapcaption);
  ShowModuleAddress();
  SetActionCaption(ui->MI_DownloadToDevice, Txt::downloadtodevicecaption);
  SetActionCaption(ui->MI_UploadFromDevice, Txt::uploadfromdevicecaption);
  SetActionCaption(ui->MI_Device_ID_Rev, Txt::device_id_rev_caption);
  SetActionCaption(ui->MI_RestartDevice, Txt::mi_restartdevicecaption);
  SetActionCaption(ui->MI_Trend, Txt::mi_trendcaption);
  SetActionCaption(ui->MI_CompareWithDevice, Txt::mi_comparewithdevicecaption);
  SetActionCaption(ui->MI_ExportReport, Txt::mi_exportreportcaption);
  ui->MI_Help->setTitle(Q(Texts.Text(Txt::mi_helpcaption)));
  SetActionCaption(ui->MI_AboutLicense, Txt::mi_aboutlicensecaption);
  SetActionCaption(ui->MI_CheckNewVersion, Txt::mi_checknewversioncaption);
  // Has to follow the last menu text: setText and setTitle replace the whole caption, so an access
  // key assigned earlier would be lost.
  AssignAccessKeys(ui->MainMenu);

  // Only the first part comes from the table. The device title is joined on as the state holds it,
  // after one space.
  SetCaption(ui->L_DeviceName, Q(Texts.Text(Txt::selecteddevicetitlecaption) + " " + State.DeviceTitle));
  SetUnshownValueHint(Q(Texts.Text(Txt::unshownvaluehint)));

  // Fixed pairs of control and text, page by page.
  const std::pair<QWidget*, Txt> captions[] = {
      {ui->TS_MODBUS, Txt::ts_modbuscaption},
      {ui->L_ModbusDeviceAdrTitle, Txt::l_modbusdeviceadrtitlecaption},
      {ui->L_BaudRateTitle, Txt::cb_baudratetitlecaption},
      {ui->L_StopBitParityTitle, Txt::l_stopbitparitytitlecaption},
      {ui->L_ResponseDelayTitle, Txt::l_responsedelaytitlecaption},
      {ui->L_ResponseDelayInfo, Txt::l_responsedelayinfocaption},
      {ui->CG_AccessWrites, Txt::cg_accesswritestitlecaption},
      {ui->CG_AccessWrites_Item0, Txt::cg_accesswritescanwritecaption},
      {ui->CG_AccessWrites_Item1, Txt::cg_accesswritescanreadcaption},

      {ui->TS_HVRAlarm, Txt::ts_hvralarmscaption},
      {ui->L_ALRInputChannelTitle, Txt::l_alrinputchanneltitlecaption},
      {ui->L_Alarm1Title, Txt::l_alarm1titlecaption},
      {ui->L_Alarm2Title, Txt::l_alarm2titlecaption},
      {ui->L_Alarm3Title, Txt::l_alarm3titlecaption},
      {ui->L_Alarm4Title, Txt::l_alarm4titlecaption},
      {ui->L_ALRAbsAlarmSETTitle, Txt::l_alrabsalarmsettitlecaption},
      {ui->L_ALRHysTitle, Txt::l_alrhystitlecaption},
      {ui->L_HVRALRTypeTitle, Txt::l_hvralrtypetitlecaption},
      {ui->L_HVRRAlrTitle, Txt::l_hvrralrtitlecaption},

      {ui->TS_HVRControl, Txt::ts_hvrcontrolcaption},
      {ui->L_HVRChannel1Title, Txt::l_hvrchannel1titlecaption},
      {ui->L_HVRChannel2Title, Txt::l_hvrchannel2titlecaption},
      {ui->L_HVRChannel3Title, Txt::l_hvrchannel3titlecaption},
      {ui->L_HVRChannel4Title, Txt::l_hvrchannel4titlecaption},
      {ui->L_HVRSET_1_Title, Txt::l_hvrset_1_titlecaption},
      {ui->L_HVRSET2InputTitle, Txt::l_hvrset2inputtitlecaption},
      {ui->L_HVRSET_2_Title, Txt::l_hvrset_2_titlecaption},
      {ui->L_HVRSensorTypeTitle, Txt::l_hvrsensortypetitlecaption},
      {ui->L_HVRFunctionTitle, Txt::l_hvrfunctiontitlecaption},
      {ui->L_HVRH_HysTitle, Txt::l_hvrh_hystitlecaption},
      {ui->L_HVRCtTitle, Txt::l_hvrcttitlecaption},
      {ui->L_HVRPbcTitle, Txt::l_hvrpbctitlecaption},
      {ui->L_HVRtiTitle, Txt::l_hvrtititlecaption},
      {ui->L_HVRtdTitle, Txt::l_hvrtdtitlecaption},
      {ui->L_HVROvershootTitle, Txt::l_hvrovershoottitlecaption},
      {ui->L_HVRRamp_C_tTitle, Txt::l_hvrramp_c_ttitlecaption},
      {ui->L_HVRSensorOffsetTitle, Txt::l_hvrsensoroffsettitlecaption},
      {ui->L_HVR_PowErr_Title, Txt::l_hvr_perr_titlecaption},
      {ui->L_HVR_CDly_Title, Txt::l_hvr_cdly_titlecaption},

      {ui->TS_HVRAxxxOutputs, Txt::ts_hvroutputscaption},
      {ui->L_HVRAxxx_RLY1Title, Txt::l_hvr_rly1titlecaption},
      {ui->L_HVRAxxx_RLY2Title, Txt::l_hvr_rly2titlecaption},
      {ui->L_HVRAxxx_RLY3Title, Txt::l_hvr_rly3titlecaption},
      {ui->L_HVRAxxx_RLY4Title, Txt::l_hvr_rly4titlecaption},
      {ui->L_HVRAxxx_RLY9Title, Txt::l_hvr_rly9titlecaption},
      {ui->L_HVRAxxx_RLY10Title, Txt::l_hvr_rly10titlecaption},
      {ui->L_HVRAxxx_NetInTestTitle, Txt::l_hvraxxx_netintesttitlecaption},
  };
  // One loop serves labels, tab pages and the group box alike, since SetCaption sorts them out by
  // type. A new fixed caption needs only a line in the list.
  for (const auto& [control, text] : captions) SetCaption(control, text);
  // Outputs 5..8 are named by the model, but in the language now chosen.
  SetSecondOutputRowTitles();
  // Covers all the panels the window has, whereas the All ON and All OFF handlers stop at the
  // NetIn count of the current state.
  for (int n = 1; n <= kUiNetIns; ++n) ShowNetInPanel(n);

  // The watch page's channel titles use the same table entries as the Control page's, so rewording
  // one of them changes both pages.
  const std::pair<QWidget*, Txt> netInButtonsAndWatch[] = {
      {ui->TB_SETNetInsInDevice, Txt::tb_setnetinsindevicecaption},
      {ui->TB_READNetInsInDevice, Txt::tb_readnetinsindevicecaption},
      {ui->TB_NetInAllON, Txt::tb_netinalloncaption},
      {ui->TB_NetInAllOFF, Txt::tb_netinalloffcaption},

      {ui->TS_HVRWatch, Txt::ts_hvrwatchcaption},
      {ui->L_HVRA_WatchTitleCh1, Txt::l_hvrchannel1titlecaption},
      {ui->L_HVRA_WatchTitleCh2, Txt::l_hvrchannel2titlecaption},
      {ui->L_HVRA_WatchTitleCh3, Txt::l_hvrchannel3titlecaption},
      {ui->L_HVRA_WatchTitleCh4, Txt::l_hvrchannel4titlecaption},
      {ui->L_HVRA_MOoR_Title, Txt::l_hvra_watchmoortitlecaption},
      {ui->L_HVRA_MeasTemp_Title, Txt::l_hvra_meastemp_titlecaption},
      {ui->L_HVRA_Watch_CurrentHeatSETTitle, Txt::l_hvra_watch_currentheatsettitlecaption},
      {ui->L_HVRA_Watch_RampingTitle, Txt::l_hvra_watch_rampingtitlecaption},
      {ui->L_HVRA_WatchRampSETValue_Title, Txt::l_hvra_watchrampsetvalue_titlecaption},
      {ui->L_HVRA_WatchAutotuneStatus_Title, Txt::l_hvra_watchautotunestatus_titlecaption},
      {ui->L_HVRA_WatchAutotuneElapsedTime_Title, Txt::l_hvra_watchautotuneelapsedtime_titlecaption},

      {ui->TS_HVRCalibration, Txt::mi_calibrationcaption},  // the table has one "Calibration"
      {ui->TS_Messages, Txt::ts_messagescaption},
      // The Messages page's button clears the memo: the table's "Clear".
      {ui->BT_ClearDebug, Txt::clearentrycaption},
  };
  for (const auto& [control, text] : netInButtonsAndWatch) SetCaption(control, text);

  // Outside encoder mode these controls are left as they are, so this method has to run again
  // after the mode is switched on for them to take the current language.
  if (State.EncoderModeEnabled) {
    const std::pair<QWidget*, Txt> encoder[] = {
        {ui->TS_HVREncoder, Txt::ts_hvrencodercaption},
        {ui->L_EndoderPulseCount, Txt::l_endoderpulsecountcaption},
        {ui->L_Endoder_mm_Down, Txt::l_endoder_mm_downcaption},
        {ui->L_Endoder_mm_Up, Txt::l_endoder_mm_upcaption},
        {ui->L_Endoder_mm_Destination, Txt::l_endoder_mm_destinationcaption},
        {ui->L_Endoder_mm_Actual, Txt::l_endoder_mm_actualcaption},
        {ui->L_EndoderPulseDownCount, Txt::l_endoderpulsedowncountcaption},
        {ui->L_EndoderPulseUpCount, Txt::l_endoderpulseupcountcaption},
        {ui->L_mmAltOfset, Txt::l_mmaltofsetcaption},
        {ui->L_mmUstOfset, Txt::l_mmustofsetcaption},
    };
    for (const auto& [control, text] : encoder) SetCaption(control, text);
  }

  // The scan toggle and the calibration button name what a click does next.
  SetCaption(ui->TP_HVRWatchScanButton,
             State.Scanning ? Txt::tp_hvrwatchstopbuttoncaption : Txt::tp_hvrwatchscanbuttoncaption);
  SetCaption(ui->P_HVRCalibrationStartSaveButton, Txt::p_hvrcalibrationstartcaption);
  // Shares its text with the MI_Trend menu item, so both entrances to the trend read alike.
  SetCaption(ui->TB_Trend, Txt::mi_trendcaption);
  ApplyTrendLanguage();

  // Calibration page: fixed texts, dashes, and everything disabled until a
  // running calibration enables it on its next cycle.
  const std::pair<QLabel*, const char*> calibrationTexts[] = {
      {ui->L_HVRCalibx1Caption, "x1"},
      {ui->L_HVRCalibx10Caption, "x10"},
      {ui->L_HVRCalibmVCaption, "mV:"},
      {ui->L_HVRCalibOhmCaption, "Ohm:"},
      {ui->L_HVRCalibdegreeCCaption, "\u00b0C:"},
      {ui->L_HVRCalibmVMeasurement, "---"},
      {ui->L_HVRCalibOhmMeasurement, "---"},
      {ui->L_HVRCalibCMeasurement, "---"},
  };
  for (const auto& [label, text] : calibrationTexts) {
    // These texts are the same in every language and bypass the table. They are decoded as UTF-8
    // because the degree sign takes two bytes there; read as Latin-1 it would show as two
    // characters.
    SetCaption(label, QString::fromUtf8(text));
    label->setEnabled(false);
  }
  // With the eight labels above, these six bars are the same controls that
  // SetCalibrationDisplayEnabled switches. A control added to one place belongs in the other too,
  // or it would stay usable with no calibration running.
  for (QScrollBar* bar : {ui->SB_HVRCalibrationmVx1, ui->SB_HVRCalibrationmVx10, ui->SB_HVRCalibrationOhmx1,
                          ui->SB_HVRCalibrationOhmx10, ui->SB_HVRCalibrationCMeasurementx1,
                          ui->SB_HVRCalibrationCMeasurementx10})
    bar->setEnabled(false);

  // Comes before the two redraws below, which read the state: in the other order they could show
  // the old live values once more.
  ClearLiveState(State);
  // True asks for dashes in place of values, as ShowWatchDashes does.
  ShowWatchValues(true);
  // Returns at once unless the watch page is in front. After a change of the record's language the
  // two HVRA grids repaint each cell, since the same content then reads differently.
  RedrawStatusGrids();
}

}  // namespace qel
