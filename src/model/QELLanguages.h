// The table of named texts: every caption, menu text and message of the
// program, each with its catalogue identifier ("qellanguages." + the lower-case
// name) and its English default. Code reads the current text each time it sets
// a caption or shows a message, so a translation loaded later takes effect at
// the next refresh of the captions.
#pragma once

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// X(name, English default)
#define QEL_NAMED_TEXTS(X)                                                                                     \
  /* menus, dialog titles and window texts */                                                                  \
  X(asavedialogtitle, "Save As")                                                                               \
  X(anopendialogtitle, "Open")                                                                                 \
  X(filecaption, "File")                                                                                       \
  X(filenewcaption, "New")                                                                                     \
  X(selectdevicecaption, "Select Device / Supported Firmware Version")                                        \
  X(fileopencaption, "Open")                                                                                   \
  X(filesavecaption, "Save")                                                                                   \
  X(filesaveascaption, "Save As")                                                                              \
  X(exitprgcaption, "Exit")                                                                                    \
  X(clearentrycaption, "Clear")                                                                                \
  X(mi_calibrationcaption, "Calibration")                                                                      \
  X(languagecaption, "Dil/Language")                                                                           \
  X(languageturkishcaption, "T\u00fcrk\u00e7e")                                                                \
  X(languageenglishcaption, "English")                                                                         \
  X(datatransfercaption, "Data Transfer")                                                                      \
  X(selectportcaption, "Select Port")                                                                          \
  X(portmapcaption, "Port Map...")                                                                             \
  X(moduleaddresscaption, "Module Address...")                                                                 \
  X(moduleaddressgivencaption, "Module Address: %1...")                                                        \
  X(moduleaddresstitlecaption, "Module Address")                                                               \
  X(moduleaddresspromptcaption,                                                                                \
    "The module's own address on a shared RS-485 line, 1 to 247 (empty: none, the module is searched at address 0):") \
  X(dialog_moduleaddressinvalid,                                                                               \
    "\"%1\" is no module address: give a number from 1 to 247, or nothing to search at address 0.")           \
  X(portmaptitlecaption, "Port Map")                                                                           \
  X(portmapdevicesfoundcaption, "Choose the device each COM port opens. Serial devices found: ")              \
  X(portmapnodevicescaption,                                                                                   \
    "No serial device found. Plug in the adapter, then open the Port Map again.")                              \
  X(portmapbuiltincaption, "Built-in: ")                                                                       \
  X(portmapabsentcaption, " (absent)")                                                                         \
  X(portmapcancelcaption, "Cancel")                                                                            \
  X(dialog_portmapnotsaved, "The port map could not be saved: ")                                              \
  X(dialog_datafoldernotafolder, "The data folder cannot be made: %1 is no folder.")                           \
  X(dialog_datafoldercannotmake, "The data folder cannot be made: %1. Error code = %2")                          \
  X(dialog_datafoldernohome, "There is no data folder: neither XDG_DATA_HOME nor HOME is set.")                 \
  X(dialog_datafolderunused, " Settings and the port map are neither read nor saved until this is mended.")     \
  X(dialog_portmaprefused,                                                                                     \
    "The port map %1 is not used (error code = %2): the COM ports open their built-in devices.")               \
  X(dialog_valueoutofrange,                                                                                    \
    "The configuration holds a value the module does not accept: %1 = %2. Nothing was written.")              \
  X(downloadtodevicecaption, "Download to Device")                                                             \
  X(uploadfromdevicecaption, "Upload from Device")                                                             \
  X(device_id_rev_caption, "Check Device Type and Revision")                                                   \
  X(mi_restartdevicecaption, "Restart Device")                                                                 \
  X(mi_helpcaption, "Help")                                                                                    \
  X(mi_aboutlicensecaption, "About / License")                                                                 \
  X(mi_checknewversioncaption, "Check for Updates...")                                                         \
  X(selecteddevicetitlecaption, "Device:")                                                                     \
  X(bt_helpokcaption, "OK")                                                                                    \
  /* MODBUS tab */                                                                                             \
  X(ts_modbuscaption, "MODBUS")                                                                                \
  X(l_modbusdeviceadrtitlecaption, "Device Address:")                                                          \
  X(cb_baudratetitlecaption, "Baud Rate:")                                                                     \
  X(l_stopbitparitytitlecaption, "Stop Bit/Parity:")                                                           \
  X(l_responsedelaytitlecaption, "Response Delay (milliseconds):")                                             \
  X(l_responsedelayinfocaption, "0 ... 250. Enter \"0\" for fastest response")                                 \
  X(cg_accesswritestitlecaption, " Access Writes: ")                                                           \
  X(cg_accesswritescanwritecaption, "Allow Master to write")                                                   \
  X(cg_accesswritescanreadcaption, "Allow Master to read")                                                     \
  /* Alarm tab */                                                                                              \
  X(ts_hvralarmscaption, "Alarm")                                                                              \
  X(l_alrinputchanneltitlecaption, "Input Channel")                                                            \
  X(l_alarm1titlecaption, "Alarm 1:")                                                                          \
  X(l_alarm2titlecaption, "Alarm 2:")                                                                          \
  X(l_alarm3titlecaption, "Alarm 3:")                                                                          \
  X(l_alarm4titlecaption, "Alarm 4:")                                                                          \
  X(l_alrabsalarmsettitlecaption, "Absolute Alarm SET")                                                        \
  X(l_alrhystitlecaption, "Alarm HYS")                                                                         \
  X(l_hvralrtypetitlecaption, "Alarm Type")                                                                    \
  X(l_hvrralrtitlecaption, "rel. Alr./ band Alr.")                                                             \
  /* Control tab */                                                                                            \
  X(ts_hvrcontrolcaption, "Control")                                                                           \
  X(l_hvrchanneltitlecaption, "Channel")                                                                       \
  X(l_hvrchannel1titlecaption, "Channel 1")                                                                    \
  X(l_hvrchannel2titlecaption, "Channel 2")                                                                    \
  X(l_hvrchannel3titlecaption, "Channel 3")                                                                    \
  X(l_hvrchannel4titlecaption, "Channel 4")                                                                    \
  X(l_hvrset_1_titlecaption, "SET 1 (\u00b0C)")                                                                \
  X(l_hvrset_2_titlecaption, "SET 2 (\u00b0C)")                                                                \
  X(l_hvrset2inputtitlecaption, "SET 2 Input")                                                                 \
  X(l_hvrsensortypetitlecaption, "Sensor Type")                                                                \
  X(l_hvrfunctiontitlecaption, "Function")                                                                     \
  X(l_hvrh_hystitlecaption, "Heat/Cool HYS (\u00b0C)")                                                         \
  X(l_hvrcttitlecaption, "Ct (sec)")                                                                           \
  X(l_hvrpbctitlecaption, "Pbc (\u00b0C)")                                                                     \
  X(l_hvrtititlecaption, "ti (min:sec)")                                                                       \
  X(l_hvrtdtitlecaption, "td (min:sec)")                                                                       \
  X(l_hvrovershoottitlecaption, "Overshoot (\u00b0C)")                                                         \
  X(l_hvrramp_c_ttitlecaption, "Ramping (\u00b0C/t)")                                                          \
  X(l_hvrsensoroffsettitlecaption, "Sensor Offset")                                                            \
  X(l_hvr_perr_titlecaption, "Pow.Err. (%)")                                                                   \
  X(l_hvr_cdly_titlecaption, "C.Dly. (sec)")                                                                   \
  /* Outputs tab */                                                                                            \
  X(ts_hvroutputscaption, "Outputs")                                                                           \
  X(l_hvr_rly1titlecaption, "RELAY 1")                                                                         \
  X(l_hvr_rly2titlecaption, "RELAY 2")                                                                         \
  X(l_hvr_rly3titlecaption, "RELAY 3")                                                                         \
  X(l_hvr_rly4titlecaption, "RELAY 4")                                                                         \
  X(l_hvr_ssr1titlecaption, "SSR 1")                                                                           \
  X(l_hvr_ssr2titlecaption, "SSR 2")                                                                           \
  X(l_hvr_ssr3titlecaption, "SSR 3")                                                                           \
  X(l_hvr_ssr4titlecaption, "SSR 4")                                                                           \
  X(l_hvr_rly5titlecaption, "RELAY 5")                                                                         \
  X(l_hvr_rly6titlecaption, "RELAY 6")                                                                         \
  X(l_hvr_rly7titlecaption, "RELAY 7")                                                                         \
  X(l_hvr_rly8titlecaption, "RELAY 8")                                                                         \
  X(l_hvr_rly9titlecaption, "RELAY 9")                                                                         \
  X(l_hvr_rly10titlecaption, "RELAY 10")                                                                       \
  X(l_hvraxxx_netintesttitlecaption, "Test NetIn Contacts:")                                                   \
  X(tb_setnetinsindevicecaption, "SET NetIns in Device")                                                       \
  X(tb_readnetinsindevicecaption, "READ NetIns in Device")                                                     \
  X(tb_netinalloncaption, "All ON")                                                                            \
  X(tb_netinalloffcaption, "All OFF")                                                                          \
  /* Watch tab */                                                                                              \
  X(ts_hvrwatchcaption, "Watch")                                                                               \
  X(tp_hvrwatchscanbuttoncaption, "Scan")                                                                      \
  X(tp_hvrwatchstopbuttoncaption, "Stop")                                                                      \
  X(l_hvra_watchmoortitlecaption, "Temperature Measurement")                                                   \
  X(l_hvra_watchmoorgoodcaption, "GOOD")                                                                       \
  X(l_hvra_watchmoorbadcaption, "BAD")                                                                         \
  X(l_hvra_meastemp_titlecaption, "Measured Temperature (\u00b0C)")                                            \
  X(l_hvra_watch_currentheatsettitlecaption, "Current SET Value (\u00b0C)")                                    \
  X(l_hvra_watch_rampingtitlecaption, "Soft-start (Ramping)")                                                  \
  X(l_hvra_watchrampsetvalue_titlecaption, "Soft-start Current SET Value (\u00b0C)")                           \
  X(l_hvra_watchautotunestatus_titlecaption, "Autotune / State no")                                            \
  X(l_hvra_watchautotuneelapsedtime_titlecaption, "Autotune Elapsed Time")                                     \
  X(l_hvra_watchstartautotunecaption, "Start Autotune")                                                        \
  X(l_hvra_watchcancelautotunecaption, "Cancel Autotune")                                                      \
  X(l_hvra_watchinput1titlecaption, "Input 1")                                                                 \
  X(l_hvra_watchinput2titlecaption, "Input 2")                                                                 \
  X(l_hvra_watchinput3titlecaption, "Input 3")                                                                 \
  X(l_hvra_watchcontrol1titlecaption, "Control 1")                                                             \
  X(l_hvra_watchcontrol2titlecaption, "Control 2")                                                             \
  X(l_hvra_watchcontrol3titlecaption, "Control 3")                                                             \
  X(l_hvra_watchcontrol4titlecaption, "Control 4")                                                             \
  X(l_hvra_watchalarm1titlecaption, "Alarm 1")                                                                 \
  X(l_hvra_watchalarm2titlecaption, "Alarm 2")                                                                 \
  X(l_hvra_watchalarm3titlecaption, "Alarm 3")                                                                 \
  X(l_hvra_watchalarm4titlecaption, "Alarm 4")                                                                 \
  X(l_hvra_commerrcountcaption, "Comm. Error Count: ")                                                         \
  X(l_hvra_scancountcaption, "Scan Count: ")                                                                   \
  X(l_hvra_watchcodecrcerrtitlecaption, "CodeCRCErr")                                                          \
  X(l_hvra_watchcalibcrcerrtitlecaption, "CalibCRCErr")                                                        \
  X(l_hvra_watchdatacrcerrtitlecaption, "DataCRCErr")                                                          \
  X(l_hvra_watchoutcrcerrtitlecaption, "OutCRCErr")                                                            \
  X(l_hvra_watchmodbuscrcerrtitlecaption, "ModbusCRCErr")                                                      \
  X(l_hvra_watchset12crcerrtitlecaption, "SET12CRCErr")                                                        \
  X(l_hvra_watchcntcrcerrtitlecaption, "CntCRCErr")                                                            \
  X(l_hvra_watchalrcrcerrtitlecaption, "AlrCRCErr")                                                            \
  X(mi_trendcaption, "Trend...")                                                                               \
  X(trend_windowcaption, "Trend")                                                                              \
  X(trend_pausecaption, "Pause")                                                                               \
  X(trend_livecaption, "Follow Live")                                                                          \
  X(trend_last5mincaption, "Last 5 min")                                                                       \
  X(trend_last1hcaption, "Last 1 h")                                                                           \
  X(trend_last8hcaption, "Last 8 h")                                                                           \
  X(trend_allcaption, "All")                                                                                   \
  X(trend_recordcaption, "Record to CSV...")                                                                   \
  X(trend_stoprecordcaption, "Stop Recording")                                                                 \
  X(trend_recordingcaption, "Recording: ")                                                                     \
  X(trend_csvfiltercaption, "CSV file")                                                                        \
  X(trend_measuredcaption, "Measured")                                                                         \
  X(trend_setcaption, "SET")                                                                                   \
  X(trend_softstartsetcaption, "Soft-start SET")                                                               \
  X(trend_autotunecaption, "Autotune")                                                                         \
  X(trend_noreplycaption, "no reply")                                                                          \
  /* compare with the device and the configuration report */                                                   \
  X(mi_comparewithdevicecaption, "Compare with Device...")                                                     \
  X(mi_exportreportcaption, "Export Report...")                                                                \
  X(compare_windowcaption, "Compare with Device")                                                              \
  X(compare_pagecaption, "Page")                                                                               \
  X(compare_groupcaption, "Channel / Alarm")                                                                   \
  X(compare_parametercaption, "Parameter")                                                                     \
  X(compare_unitcaption, "Unit")                                                                               \
  X(compare_editorcaption, "Editor")                                                                           \
  X(compare_modulecaption, "Device")                                                                           \
  X(compare_countcaption, "Differences: ")                                                                     \
  X(compare_nodifferencescaption, "No differences: the device holds the configuration of the editor.")         \
  X(compare_copycaption, "Copy to Clipboard")                                                                  \
  X(compare_takecaption, "Take from Device")                                                                   \
  X(compare_closecaption, "Close")                                                                             \
  X(report_titlecaption, "Configuration Report")                                                               \
  X(report_datecaption, "Date and time")                                                                       \
  X(report_programcaption, "Program version")                                                                  \
  X(report_filecaption, "Configuration file")                                                                  \
  X(report_formatcaption, "File format version")                                                               \
  X(report_unsavedcaption, "(not saved)")                                                                      \
  X(report_modulecaption, "Connected device")                                                                  \
  X(report_netinfrommodulecaption, "read from the device")                                                     \
  X(report_netinfromwindowcaption, "set in the window, not held in the file")                                  \
  X(report_modelcaption, "Model")                                                                              \
  X(report_revisioncaption, "Firmware revision")                                                               \
  X(report_valuecaption, "Value")                                                                              \
  X(report_pdffiltercaption, "PDF document")                                                                   \
  X(report_htmlfiltercaption, "HTML page")                                                                     \
  /* Calibration, Messages and Encoder tabs */                                                                 \
  X(p_hvrcalibrationstartcaption, "Start Calibration")                                                         \
  X(p_hvrcalibrationsavecaption, "Save Calibration")                                                           \
  X(ts_messagescaption, "Messages")                                                                            \
  X(ts_hvrencodercaption, "Encoder")                                                                           \
  X(l_endoder_mm_downcaption, "mm Down:")                                                                      \
  X(l_endoder_mm_upcaption, "mm Up:")                                                                          \
  X(l_endoder_mm_destinationcaption, "mm Destination:")                                                        \
  X(l_endoder_mm_actualcaption, "mm Actual:")                                                                  \
  X(l_endoderpulsecountcaption, "Pulse Count:")                                                                \
  X(l_endoderpulsedowncountcaption, "Pulse Down:")                                                             \
  X(l_endoderpulseupcountcaption, "Pulse Up:")                                                                 \
  X(l_mmaltofsetcaption, "mm Down Offset:")                                                                    \
  X(l_mmustofsetcaption, "mm Up Offset:")                                                                      \
  X(l_ustbaski_hvrxxx_downrelay, "DownRelay")                                                                  \
  X(l_ustbaski_hvrxxx_uprelay, "UpRelay")                                                                      \
  X(l_ustbaski_hvrxxx_caliblowdoneflag, "CalibLowDoneFlag")                                                    \
  X(l_ustbaski_hvrxxx_calibhighdoneflag, "CalibHighDoneFlag")                                                  \
  X(l_ustbaski_hvrxxx_destinationchangedflag, "DestinationChangedFlag")                                        \
  X(l_ustbaski_hvrxxx_calibcrcerrorflag, "CalibCRCErrorFlag")                                                  \
  X(l_ustbaski_hvrxxx_actualcrcerrorflag, "ActualCRCErrorFlag")                                                \
  X(debugmemocopycaption, "Copy")                                                                              \
  X(debugmemoselectallcaption, "Select All")                                                                   \
  X(debugmemosaveascaption, "Save log as...")                                                                  \
  /* message boxes and prompts */                                                                              \
  X(dialog_errorheader, "Error")                                                                               \
  X(dialog_warningheader, "Warning")                                                                           \
  X(dialog_infoheader, "Information")                                                                          \
  X(dialog_fileopenerrorstr, "Error while opening file. Error code = ")                                        \
  X(dialog_filewriteerrorstr, "Error while writing to file. Error code = ")                                    \
  X(dialog_filereaderrorstr, "Error while reading from file. Error code = ")                                   \
  X(dialog_filenotgoodstr, "File is not recognized.")                                                          \
  X(dialog_programnewversionstr, "Please use newer version of program to open this file.")                     \
  X(dialog_unknowndevicestr, "Unknown Device ID.")                                                             \
  X(dialog_programolderversionstr,                                                                             \
    "This file is created with an older version of program. Please check for the new features and "            \
    "compatibility; Ver:")                                                                                     \
  X(dialog_olderdevicestr,                                                                                     \
    "The file belongs to a device with older version firmware. The device may not support the possible "       \
    "newer features. Please check for compatibility.")                                                         \
  X(dialog_newerdevicestr,                                                                                     \
    "The file belongs to a device with newer version firmware. Program may not support the possible newer "    \
    "features. Please check for compatibility.")                                                               \
  X(dialog_newerdevicerevstr,                                                                                  \
    "This device has a newer version firmware. Program may not support the possible newer features. Only "     \
    "the parameters supported by this version of the program are transferred. Please check for "               \
    "compatibility.")                                                                                          \
  X(dialog_olderdevicerevstr,                                                                                  \
    "This device has an older version firmware. Only the parameters supported by this device are "             \
    "transferred. Please check for compatibility.")                                                            \
  X(dialog_fileexistsstr, "File already exists. Overwrite?")                                                   \
  X(dialog_clearworkallstr, "There is unsaved data. Do you really want to clear your unsaved data?")           \
  X(dialog_clearopennewfilestr, "There is unsaved data. Do you really want to open a new file?")               \
  X(dialog_canclosestr, "There is unsaved data. Do you really want to exit program?")                          \
  X(dialog_opencommporterrorstr, "Can not open COM port...")                                                   \
  X(dialog_portpermissiondenied,                                                                               \
    "You may not open %1. Add your user to the group %2 (sudo usermod -aG %2 $USER), then log out and log "    \
    "in again.")                                                                                               \
  X(dialog_gatewayunitrange,                                                                                   \
    "%1: the unit id of a Modbus TCP gateway must be 1 to 247 (unit 0 is a broadcast that every module "       \
    "behind the gateway would take).")                                                                         \
  X(dialog_noconnectiontodevice, "Can not connect to device...")                                               \
  X(dialog_deviceidmismatch, "Wrong device. Device ID mismatch...")                                            \
  X(dialog_downloadfailed, "Download failed. Try again...")                                                    \
  X(dialog_downloadok, "Download successfully completed...")                                                   \
  X(dialog_uploadfailed, "Upload failed. Try again...")                                                        \
  X(dialog_uploadok, "Upload successfully completed...")                                                       \
  X(dialog_filesizelargerstr,                                                                                  \
    "File size is larger than expected. Try with a newer version of program if available...")                  \
  X(dialog_commportbeingusedstr, "COM Port is already being used now...")                                      \
  X(dialog_scanfailed, "Device COM Port error. Scanning failed...")                                            \
  X(dialog_editoranddevicenotsync,                                                                             \
    "Configuration in device may not be synchronized with editor. Download or Upload before starting a "       \
    "communication...")                                                                                        \
  X(dialog_operationfailed, "Operation failed...")                                                             \
  X(dialog_restartcommandsent, "Restart message sequence sent successfully...")                                \
  X(dialog_autotunestartcommandsent, "Autotune Start message sent successfully...")                            \
  X(dialog_autotunecancelcommandsent, "Autotune Cancel message sent successfully...")                          \
  X(dialog_enterpassword_1, "Enter 1. Password:")                                                              \
  X(dialog_enterpassword_2, "Enter 2. Password:")                                                              \
  X(dialog_calibrationenabled, "Calibration is enabled...")                                                    \
  X(dialog_wrongpassword, "Wrong Password...")                                                                 \
  X(dialog_calibrationfailed, "Device COM Port error. Calibration failed...")                                  \
  X(dialog_calibrationsuccess, "New calibration data is saved sucessfully...")                                 \
  X(dialog_calibrationnotsaved, "Calibration stopped before it was saved. New calibration data is not saved...") \
  X(l_info_main_caption_synching, "Trying to connect to device...")                                            \
  X(dialog_wrongsensortypeselected, "Selected device does not support this sensor type...")                    \
  X(dialog_incompatiblesensortypedetected,                                                                     \
    "incompatible sensor setting detected, and automatically changed to default selection. Please review "     \
    "settings...")                                                                                             \
  X(dialog_autotuneactivefordownload,                                                                          \
    "Autotune is active in device. Either stop autotune or wait autotune to finish. Download canceled...")     \
  X(dialog_autotuneactiveforupload,                                                                            \
    "Autotune is active in device. Please consider that parameters in device may change after upload...")      \
  X(dialog_visitwebsiteforupdate, "Please visit our web site to check for a new version : ")                   \
  X(dialog_unknowndevicetype, "Detected an unknown device type. Try a newer version of software...")           \
  X(dialog_trendrecordingstopped, "Recording to CSV file stopped, the scan goes on. ")                         \
  X(dialog_transferfailedat, "Transfer failed at: ")                                                          \
  X(dialog_verifyok, "Verified: every block read back from the device is equal.")                              \
  X(dialog_verifyfailed, "Verification failed: the device holds other values than were written.")              \
  X(transfer_blockword, "%1 word at register %2")                                                              \
  X(transfer_blockwords, "%1 words at register %2")                                                            \
  X(transfer_registerword, "%1, register %2: %3 -> %4")                                                        \
  /* production station (vantoro-cli station) */ \
  X(station_waiting, "waiting for a module") \
  X(station_noadapter, "no adapter on the port: waiting for it") \
  X(station_programming, "programming block %1 of %2") \
  X(station_verifying, "verifying block %1 of %2") \
  X(station_pass, "PASS") \
  X(station_fail, "FAIL: %1") \
  X(station_stopped, "stopped") \
  X(station_counts, "PASS %1, FAIL %2") \
  X(station_failmodel, "wrong model: %1") \
  X(station_failbusy, "autotune running") \
  X(station_failnotreached, "module found but not readable") \
  X(station_failblock, "write failed at %1") \
  X(station_failreadback, "read-back failed at %1") \
  X(station_failinterrupted, "interrupted at %1") \
  X(station_failparameter, "%1 differs: written %2, held %3") \
  X(station_finishing, "Stopping: modules being programmed are finished first (Ctrl+C again stops them now).") \
  X(station_summary, "Station stopped: %1 passed, %2 failed.") \
  X(station_logcut, "%1: an unfinished record at its end (%2 bytes, from a station that was killed) was cut off.") \
  X(station_notrecorded, "not recorded: the log could not be written") \
  X(station_logfailed, "The record could not be written to %1 (error code = %2): the station stops.") \
  X(unshownvaluehint, "Value held: %1. This control cannot show it; it is kept until you change it.") \
  /* about box: the program's licence, then those of the libraries it links */                               \
  X(licensecaption, "License:")                                                                                \
  X(datafoldercaption, "Data folder: ")                                                                        \
  X(l1_caption, "Vantoro: proprietary software, all rights reserved.")                                         \
  X(l2_caption, "Qt 6 (window toolkit): GNU LGPL version 3")                                                   \
  X(l3_caption, "zlib (file checksums): zlib License")                                                         \
  X(l4_caption, "libsodium (service code hashes): ISC License")                                                \
  X(l5_caption, "")

// The list macro is expanded three times in this header: here into the enumerators, then into the
// count, then into the table of names and defaults. Because all three come from the same lines in
// the same order, an enumerator's number is also its index in kNamedTextEntries and in the array
// of current texts: asavedialogtitle is 0, anopendialogtitle 1, filecaption 2. A new text
// therefore needs one new X line and nothing else here. Inserting or moving a line renumbers the
// entries after it, so anything kept outside the program has to use the name, not the number.
enum class Txt : int {
// Keeps the name and drops the English text; the trailing comma separates one enumerator from the
// next, and C++ allows it after the last one. The name has to be a valid identifier, and two X
// lines with the same name fail to compile here as a repeated enumerator. That is what makes a
// name unique, so that a search by name can match one entry at most.
#define QEL_TEXT_ENUM(name, text) name,
  // No enumerator is given a value, so they count up from 0 without gaps, which the array indexing
  // relies on. Giving one an explicit number, or adding an enumerator outside the list such as an
  // end marker, would break the match between Txt and the arrays: the extra value would index one
  // past their last element. The helper macro is undefined right after its use, so its name does
  // not leak into files that include this header.
  QEL_NAMED_TEXTS(QEL_TEXT_ENUM)
#undef QEL_TEXT_ENUM
};

// Each entry contributes "+1" and ignores both of its arguments, so the initializer reads 0 +1 +1
// and so on; a list of three entries would give 3. The sum is a compile-time constant, which is
// needed because it sets the size of the array inside QELLanguages. Valid indexes run from 0 to
// kNamedTextCount - 1, and the loops in the source file use that range. The count follows the list
// by itself and must not be replaced by a written number.
inline constexpr int kNamedTextCount = 0
#define QEL_TEXT_COUNT(name, text) +1
    QEL_NAMED_TEXTS(QEL_TEXT_COUNT)
#undef QEL_TEXT_COUNT
    ;

// Put before a name to form the catalogue identifier, and taken off again by Find. The final dot
// belongs to the prefix: "qellanguages" without it is not recognised as a prefix, and the whole
// string is then compared with the names. An entry name is a C++ identifier and cannot contain a
// dot, so a bare name can never be mistaken for a prefixed one. Changing this string changes every
// identifier that IdentifierOf produces, so catalogues written with the former ones would no
// longer match.
inline constexpr std::string_view kTextPrefix = "qellanguages.";

// Name and English default of every entry, in the order of Txt.
struct NamedTextEntry {
  // Spelled exactly as in the list, because the preprocessor turns the identifier itself into the
  // string. Find compares it byte for byte, so an entry written with capitals would have to be
  // looked up with the same capitals. Renaming an entry in the list changes the enumerator and
  // this string together: the compiler reports uses of the old enumerator, but a catalogue that
  // still holds the old name is found out only at run time, when Find returns nullopt.
  std::string_view Name;
  // Points at the string literal from the list, which lives as long as the program, so the view
  // can be handed out and kept without a copy. An entry written as several adjacent literals
  // arrives here as one string, and commas inside the quotes do not split the macro's arguments.
  // Some defaults hold placeholders: "PASS %1, FAIL %2" is stored unfilled and becomes "PASS 3,
  // FAIL 1" only when FillPlaceholders gets the values "3" and "1". Such an entry must go through
  // that call before it is shown.
  std::string_view Default;
};
// One row for each X line, where #name makes the string and text is passed on as it is, so
// X(filecaption, "File") becomes {"filecaption", "File"}. The array takes its size from the rows
// rather than from kNamedTextCount, which is what gives the check below something to compare.
// Being constexpr, it is ready before any dynamic initialisation runs, so a QELLanguages built as
// a global object in another source file can already copy its defaults from here.
inline constexpr NamedTextEntry kNamedTextEntries[] = {
#define QEL_TEXT_ENTRY(name, text) {#name, text},
    QEL_NAMED_TEXTS(QEL_TEXT_ENTRY)
#undef QEL_TEXT_ENTRY
};
// The table and the count are produced by two separate helper macros, and this ties them together:
// a change to one of them that adds or loses rows stops the build. Without it, a count below the
// number of rows would leave the array of current texts too short for the last Txt values, and a
// count above it would make ResetToDefaults read past the table. Only the number of rows is
// compared; that their order matches Txt rests on all the expansions using the same list.
static_assert(std::size(kNamedTextEntries) == kNamedTextCount);

// The English default of an entry; the workflows below the window show these
// and the window's operator maps them to the current language.
constexpr std::string_view DefaultText(Txt id) { return kNamedTextEntries[static_cast<int>(id)].Default; }

// The current texts of the table. One instance lives with the application;
// the window and the Qt operator read from it.
class QELLanguages {
 public:
  // Fills the texts through ResetToDefaults, so an instance can be read as soon as it exists and
  // no separate loading step is needed for English. The array's strings are empty until that call
  // inside the constructor. Each instance copies the defaults into strings of its own, which makes
  // creating or copying one cost an assignment for every entry; pass it by reference, also because
  // a copy would not see later changes.
  QELLanguages();

  // Current text of an entry (UTF-8).
  const std::string& Text(Txt id) const { return current[static_cast<int>(id)]; }
  // Takes the text by value and moves it into place, so a caller that passes a temporary or a
  // moved string pays for no extra copy. The text is stored as given: an empty one stays empty and
  // does not fall back to the English default, and placeholders are not compared with those of the
  // default. A translation may swap or repeat "%1" and "%2", but a number beyond the values passed
  // to FillPlaceholders stays visible as typed. Nothing is told of the change, so a caption
  // already set keeps its old text until it is set again.
  void SetText(Txt id, std::string text) { current[static_cast<int>(id)] = std::move(text); }
  // Every current text back to its English default.
  void ResetToDefaults();

  // Gives the bare name, without the prefix. It is the inverse of Find: Find(NameOf(id)) gives id
  // back, since no two entries share a name. The view points into the constant table and stays
  // valid for the whole run. The id is used as an index without a range check, so it must be one
  // of the enumerators; a Txt cast from a number has to lie between 0 and kNamedTextCount - 1.
  static std::string_view NameOf(Txt id);            // "dialog_errorheader"
  // Reads the constant table and not the instance's texts, so the result stays English after
  // SetText, and it needs no object. It returns the same view as DefaultText, which is constexpr
  // and so also works in constant expressions, while this one is defined in the source file. Use
  // Text for what the user is to see in the current language, and this one where the English
  // wording itself is wanted.
  static std::string_view DefaultOf(Txt id);         // "Error"
  // Returns a string of its own rather than a view, because prefix and name are joined at the call
  // and the result is stored nowhere else; a string_view made from the temporary would dangle at
  // the end of the statement. The result can be passed back to Find, which strips the prefix and
  // returns the same id, so writing a catalogue with this call and reading it with Find and
  // SetText fits together.
  static std::string IdentifierOf(Txt id);           // "qellanguages.dialog_errorheader"
  // The entry with this lower-case name, with or without the prefix.
  static std::optional<Txt> Find(std::string_view name);

 private:
  // Indexed by the number of the Txt value, one string for each entry, so a lookup is a plain
  // array access. The size never changes, which means a reference returned by Text keeps naming
  // the same element as long as the object lives. Its contents do change with SetText and
  // ResetToDefaults: a pointer or string_view taken into the characters may be left dangling by
  // either, so copy the string if it must outlast a language change. No lock guards the array; a
  // change must not run at the same time as a read on another thread.
  std::array<std::string, kNamedTextCount> current;
};

// A table that always holds the English defaults: the texts of the workflows
// when no table is attached (tests, the command line).
const QELLanguages& EnglishTexts();

// `text` with every "%1" replaced by values[0], "%2" by values[1] and so on:
// a language may put them in another order.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace qel
