// The application shell: first activation, the menu as designed, the menu
// states of the workspace, the discard question, the port and language items
// and the steps of the re-initialisation.
#include <QAbstractButton>
#include <QActionGroup>
#include <QComboBox>
#include <QMenuBar>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTabWidget>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "HelpFormUnit.h"
#include "TrafficLogView.h"
#include "UiTestSupport.h"
#include "../support/ScopedEnvironment.h"

using namespace qel;
using namespace qel::test;

namespace {
// A submenu is named by its QMenu, the object that the tests look up with Get<QMenu>, and not by
// the action that opens it. The order is the menu's own. QWidget::actions also returns hidden
// actions, so the hidden 10R models appear in the lists too.
QStringList Entries(const QMenu* menu) {
  QStringList names;
  for (const QAction* a : menu->actions())
    names << (a->menu() ? a->menu()->objectName() : a->objectName());
  return names;
}

// The bytes are copied out of the record, so a snapshot taken before a command stays as it was
// while the command changes the record. Comparing raw bytes covers every field without naming
// them.
QByteArray RecordBytes(const SharedState& s) {
  return QByteArray(reinterpret_cast<const char*>(&s.Record), sizeof s.Record);
}

// The settings file's bytes, empty when there is none.
QByteArray SettingsFile(const Window& w) {
  QFile file(QString::fromStdString(w.State.DataFolder) + QStringLiteral("/QELDefaultCfg.txt"));
  // The file is opened without the Text flag, so the CR LF line ends reach the comparisons
  // unchanged.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A spin box signals only when its value really changes, so 250 must lie in the box's range and
// differ from what a new model puts there. Otherwise UnsavedChanges would stay false, which
// discardQuestion checks before it goes on.
void Edit(Window& w) {
  // A user's edit on the Control page of a selected model.
  w.NewModel(1);
  w.Get<QDoubleSpinBox>(QStringLiteral("FS_HVRSET_1_Channel1"))->setValue(250);
}
}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name without the ending, which then runs once per row and reads the row with QFETCH.
// Windows are local to the test function, so each row starts from a fresh one. Message boxes are
// recorded in Op, and their answers are queued there before the command that asks.
class ShellTests : public QObject {
  Q_OBJECT

 private slots:
  // Filling the baud rate box again on a later activation would show at once: 3 entries would
  // become 6. The first round looks at the state the window starts with, the following rounds at
  // the state after a hide, a show and a further activation.
  void firstActivationRunsOnce() {
    Window w;
    QVERIFY(w.Form.Activated());
    auto* baud = w.Get<QComboBox>(QStringLiteral("CB_BaudRate"));
    for (int round = 0; round < 3; ++round) {
      QCOMPARE(baud->count(), 3);
      QCOMPARE(baud->itemText(0), QStringLiteral("9600"));
      QCOMPARE(baud->itemText(1), QStringLiteral("19200"));
      QCOMPARE(baud->itemText(2), QStringLiteral("38400"));
      w.Form.hide();
      w.Form.show();
      // Called directly, so the repeated activation does not depend on the window system
      // delivering one.
      w.Form.FormActivate();
    }
    // These compare pointers: the references kept by the form must be the very widgets that a
    // lookup by object name finds.
    QCOMPARE(w.Form.LogMemoRef, w.Get<TrafficLogView>(QStringLiteral("DebugMemo")));
    QCOMPARE(w.Form.InfoLabelRef, w.Get<QLabel>(QStringLiteral("L_Info_Main")));
    QCOMPARE(w.Form.SET1Edit[2], w.Get<QDoubleSpinBox>(QStringLiteral("FS_HVRSET_1_Channel2")));
    QCOMPARE(w.Form.NetInContactPanel[10], w.Get<QLabel>(QStringLiteral("TP_ContactNetIn10")));
    // The index is the channel number in the object name, so SET1Edit[2] is the box of Channel2.
    // Entry 5 has no widget and stays null, so code that walks the array must stop before it or
    // test for it.
    QVERIFY(w.Form.SET1Edit[5] == nullptr);
    QVERIFY(!w.Get<QTabWidget>(QStringLiteral("PC_MTabs"))->isVisible());
    QVERIFY(!w.State.UnsavedChanges);
    // The two flags are independent: at the start there is nothing to save, yet the configuration
    // already counts as not synchronised.
    QVERIFY(w.State.ConfigNotSynchronised);
    QCOMPARE(w.State.Record.Image.ModbusParams.DeviceAddressSetting, 11);
  }

  // The parts are put together by hand here because the flags have to be true before the form
  // exists. A Window is already activated when its constructor returns.
  void firstActivationClearsUnlockFlags() {
    SharedState state;
    state.CalibrationEnabled = state.EncoderModeEnabled = state.Link.PortOpen = true;
    QELLanguages texts;
    RecordingOperator op;
    VirtualClock clock;
    SimulatedModule module;
    SimulatedLine line(module, clock);
    TMainForm form(state, op, texts, line, clock);
    QTemporaryDir programDir;
    // The data folder can be made beside the program, so the program file is placed in a temporary
    // folder, and this is done before show brings the first activation.
    form.SetProgramFile(std::filesystem::path(programDir.path().toStdString()) / "vantoro");
    form.show();
    // The test runs no event loop between show and this check, so the flags must already be
    // cleared when show returns.
    QVERIFY(!state.CalibrationEnabled && !state.EncoderModeEnabled && !state.Link.PortOpen);
  }

  void windowFrame() {
    Window w;
    // The size is that of the central widget, so the menu bar and the window frame do not count.
    QCOMPARE(w.Form.centralWidget()->size(), QSize(1018, 690));
    QCOMPARE(w.Form.font().family(), QStringLiteral("Arial"));
    // pixelSize gives -1 for a font whose size was set in points, so this also requires the size
    // to be set in pixels.
    QCOMPARE(w.Form.font().pixelSize(), 13);
    QVERIFY(!(w.Form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.Form.Timer1->interval(), 100);
    QVERIFY(w.Form.Timer1->isActive());
    QCOMPARE(w.Form.windowTitle(), QStringLiteral(" KORVEXVantoro V1.2 Rev : B   |   ") + QString::fromUtf8(kMakerWebSite));
  }

  // The name is what follows the last slash, backslash or colon. The Windows forms must work on
  // every platform, which std::filesystem::path alone would not give: on POSIX it takes
  // "C:\cfg\b.qel" as one single name. With no file open, the web site stands in the place of the
  // name.
  void titleNamesTheOpenFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("ending");
    QTest::newRow("none") << QString() << QStringLiteral("   |   ") + QString::fromUtf8(kMakerWebSite);
    QTest::newRow("posix") << QStringLiteral("/home/u/cfg/a.qel") << QStringLiteral("   |   a.qel");
    QTest::newRow("windows") << QStringLiteral("C:\\cfg\\b.qel") << QStringLiteral("   |   b.qel");
    QTest::newRow("drive") << QStringLiteral("D:c.qel") << QStringLiteral("   |   c.qel");
  }
  void titleNamesTheOpenFile() {
    QFETCH(QString, file);
    QFETCH(QString, ending);
    const QString title = QString::fromStdString(TitleText(file.toStdString()));
    // The expected ending and the expected start both contain the separator bar. A title with a
    // file has it once, so the two checks overlap there and together fix the whole text.
    QVERIFY2(title.endsWith(ending), qPrintable(title));
    QVERIFY(title.startsWith(QStringLiteral(" KORVEXVantoro V1.2 Rev : B   |   ")));
  }

  void menuTree_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("File") << "MI_File"
                          << QStringList{"MI_FileNew",    "Separator13", "MI_ClearEntry", "Separator14", "MI_FileSave",
                                         "Separator15",   "MI_FileOpen", "Separator16",   "MI_FileSaveAs", "SeparatorExportReport",
                                         "MI_ExportReport", "Separator9",
                                         "MI_Calibration", "Separator1", "MI_ExitPrg"};
    QTest::newRow("New") << "MI_FileNew"
                         << QStringList{"MI_SelectDevice", "Separator2", "MI_HVRA1TP", "Separator10", "MI_HVRA2T",
                                        "Separator6", "MI_HVRA1TP_10R", "Separator12", "MI_HVRA2T_10R"};
    QTest::newRow("Language") << "MI_Language" << QStringList{"MI_Turkish", "Separator17", "MI_English"};
    QTest::newRow("Data Transfer") << "MI_DataTranfer"
                                   << QStringList{"MI_SelectPort", "Separator3", "MI_DownloadToDevice", "Separator4",
                                                  "MI_UploadFromDevice", "SeparatorCompare", "MI_CompareWithDevice",
                                                  "Separator5", "MI_Device_ID_Rev",
                                                  "Separator7", "Separator8", "MI_RestartDevice", "Separator23",
                                                  "MI_Trend"};
    QTest::newRow("Select Port") << "MI_SelectPort"
                                 << QStringList{"MI_COM1", "Separator18", "MI_COM2", "Separator19", "MI_COM3",
                                                "Separator20", "MI_COM4", "Separator21", "MI_COM20", "Separator22",
                                                "MI_COM21", "SeparatorPortMap", "MI_PortMap",
                                                "SeparatorModuleAddress", "MI_ModuleAddress"};
    QTest::newRow("Help") << "MI_Help" << QStringList{"MI_AboutLicense", "Separator11", "MI_CheckNewVersion"};
  }
  void menuTree() {
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    Window w;
    QCOMPARE(Entries(w.Get<QMenu>(menu)), entries);
    // The lists hold object names only, so this makes sure that an entry named as a separator is
    // really one and not an item with an empty caption.
    for (const QAction* a : w.Get<QMenu>(menu)->actions())
      if (a->objectName().startsWith(QStringLiteral("Separator"))) QVERIFY(a->isSeparator());
  }

  void menuBar() {
    Window w;
    QStringList top;
    // Each entry of the bar must open a menu, as its name is read through menu() without a test
    // for null.
    for (const QAction* a : w.Form.menuBar()->actions()) top << a->menu()->objectName();
    QCOMPARE(top, (QStringList{"MI_File", "MI_Language", "MI_DataTranfer", "MI_Help"}));
  }

  // The expected state is that of a fresh window with no model selected and no settings file.
  void menuItems_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("check");  // -1 not a radio item, 0 unchecked, 1 checked
    // The item's object name is also the name of the row, so a failure tells which item is wrong.
    auto row = [](const char* item, const QString& caption, const char* shortcut, bool enabled, bool visible,
                  int check) {
      QTest::newRow(item) << QString::fromLatin1(item) << caption << QString::fromLatin1(shortcut) << enabled
                          << visible << check;
    };
    row("MI_File", "File", "", true, true, -1);
    row("MI_FileNew", "New", "", true, true, -1);
    row("MI_SelectDevice", "Select Device / Supported Firmware Version", "", false, true, -1);
    row("MI_HVRA1TP", "VRIX-1P  V1.1  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP", "", true, true, 0);
    row("MI_HVRA2T", "VRIX-2  V1.1  -  2xTC, 4xRLY, 4xSSR, 2xINP", "", true, true, 0);
    // The enabled column holds the item's own setting. For a hidden item such as this one the test
    // expects true && false, that is a disabled action.
    row("MI_HVRA1TP_10R", "---------  V1.1  -  1xTC/Pt100, 10xRLY, 3xINP", "", true, false, 0);
    row("MI_HVRA2T_10R", "---------  V1.1  -  2xTC, 10xRLY, 3xINP", "", true, false, 0);
    row("Separator6", "", "", true, false, -1);
    row("Separator12", "", "", true, false, -1);
    row("Separator10", "", "", true, true, -1);
    row("MI_ClearEntry", "Clear", "", false, true, -1);
    row("MI_FileSave", "Save", "Ctrl+S", false, true, -1);
    row("MI_FileOpen", "Open", "", true, true, -1);
    row("MI_FileSaveAs", "Save As", "", false, true, -1);
    row("MI_ExportReport", "Export Report...", "", false, true, -1);
    row("MI_Calibration", "Calibration", "", true, true, -1);
    row("MI_ExitPrg", "Exit", "", true, true, -1);
    row("MI_Language", "Dil/Language", "", true, true, -1);
    // The escapes in this narrow literal become UTF-8 bytes, so the text has to go through
    // fromUtf8; fromLatin1 would turn each of these letters into two.
    row("MI_Turkish", QString::fromUtf8("T\u00fcrk\u00e7e"), "", true, true, 1);
    row("MI_English", "English", "", true, true, 0);
    row("MI_DataTranfer", "Data Transfer", "", true, true, -1);
    row("MI_SelectPort", "Select Port", "", true, true, -1);
    // COM1 and Turkish are the checked items because they are the defaults when there is no
    // settings file.
    row("MI_COM1", "COM1", "", true, true, 1);
    row("MI_COM2", "COM2", "", true, true, 0);
    row("MI_COM3", "COM3", "", true, true, 0);
    row("MI_COM4", "COM4", "", true, true, 0);
    row("MI_COM20", "COM20", "", true, true, 0);
    row("MI_COM21", "COM21", "", true, true, 0);
    row("MI_PortMap", "Port Map...", "", true, true, -1);
    row("MI_ModuleAddress", "Module Address...", "", true, true, -1);
    row("MI_DownloadToDevice", "Download to Device", "Ctrl+D", false, true, -1);
    row("MI_UploadFromDevice", "Upload from Device", "Ctrl+U", true, true, -1);
    row("MI_Device_ID_Rev", "Check Device Type and Revision", "", true, true, -1);
    row("MI_RestartDevice", "Restart Device", "", true, true, -1);
    row("MI_CompareWithDevice", "Compare with Device...", "", false, true, -1);
    row("MI_Trend", "Trend...", "", true, true, -1);
    row("MI_Help", "Help", "", true, true, -1);
    row("MI_AboutLicense", "About / License", "", true, true, -1);
    row("MI_CheckNewVersion", "Check for Updates...", "", true, true, -1);
  }
  void menuItems() {
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    QFETCH(int, check);
    Window w;
    QAction* a = w.Item(item);
    QVERIFY(a);
    QCOMPARE(WithoutAccessKey(a->text()), caption);
    QCOMPARE(a->shortcut(), QKeySequence(shortcut));
    QCOMPARE(a->isEnabled(), enabled && visible);  // a hidden action reports itself disabled
    QCOMPARE(a->isVisible(), visible);
    QCOMPARE(a->isCheckable(), check >= 0);
    if (check >= 0) {
      QCOMPARE(a->isChecked(), check == 1);
      // The null test comes first, so an item without a group fails the check instead of crashing.
      // An exclusive group may still have nothing checked, as the model items show at the start.
      QVERIFY(a->actionGroup() && a->actionGroup()->isExclusive());
    }
  }

  void menuStates_data() {
    QTest::addColumn<QList<int>>("steps");  // model positions; 0 = Clear
    QTest::addColumn<bool>("modelSelected");
    QTest::newRow("start") << QList<int>{} << false;
    QTest::newRow("model 1") << QList<int>{1} << true;
    QTest::newRow("model 2") << QList<int>{2} << true;
    // By the order of the New menu, position 4 is MI_HVRA2T_10R. Its item is hidden, but the model
    // can still be selected and must give the same menu states as a visible one.
    QTest::newRow("model 4 (hidden item)") << QList<int>{4} << true;
    QTest::newRow("model 2, Clear") << QList<int>{2, 0} << false;
    QTest::newRow("model 2, Clear, model 1") << QList<int>{2, 0, 1} << true;
  }
  void menuStates() {
    QFETCH(QList<int>, steps);
    QFETCH(bool, modelSelected);
    Window w;
    // The steps {2, 0, 1} select model 2, clear the workspace and select model 1, so the row ends
    // with a model selected. An empty list leaves the window as it started.
    for (int step : steps) step ? w.NewModel(step) : w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
    // New and Calibration are open only without a model. Saving, exporting, downloading, comparing
    // and Clear need one. Opening, uploading and the remaining device commands are open in both
    // states.
    const std::pair<const char*, bool> expected[] = {
        {"MI_FileNew", !modelSelected},   {"MI_ClearEntry", modelSelected},  {"MI_FileSave", modelSelected},
        {"MI_FileOpen", true},            {"MI_FileSaveAs", modelSelected},  {"MI_Calibration", !modelSelected},
        {"MI_DownloadToDevice", modelSelected}, {"MI_UploadFromDevice", true}, {"MI_Device_ID_Rev", true},
        {"MI_RestartDevice", true},       {"MI_CompareWithDevice", modelSelected}, {"MI_ExportReport", modelSelected},
    };
    for (const auto& [item, enabled] : expected) QVERIFY2(w.Item(QString::fromLatin1(item))->isEnabled() == enabled, item);
    QCOMPARE(w.Get<QTabWidget>(QStringLiteral("PC_MTabs"))->isVisible(), modelSelected);
    // Selecting a model is no edit, so Clear asks nothing on any of these paths.
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  void newModelChecksOnlyItsItem() {
    Window w;
    w.NewModel(2);
    QVERIFY(w.Item(QStringLiteral("MI_HVRA2T"))->isChecked());
    QVERIFY(!w.Item(QStringLiteral("MI_HVRA1TP"))->isChecked());
    // Clear leaves the group of model items with none checked, as it was at the start.
    w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
    QVERIFY(!w.Item(QStringLiteral("MI_HVRA2T"))->isChecked());
  }

  // Three ways of losing data are tried, each with an edit that is kept and one that is given up.
  // The exit item and the window's close box must ask the same question, while Clear has its own
  // wording. The text before the colon is the kind of box.
  void discardQuestion_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("proceeds");
    const QString clear = QStringLiteral(
        "YesCancel: There is unsaved data. Do you really want to clear your unsaved data?");
    const QString exit = QStringLiteral("YesCancel: There is unsaved data. Do you really want to exit program?");
    QTest::newRow("Clear, nothing to lose") << "clear" << false << false << QStringList{} << true;
    QTest::newRow("Clear, edited, Cancel") << "clear" << true << false << QStringList{clear} << false;
    QTest::newRow("Clear, edited, Yes") << "clear" << true << true << QStringList{clear} << true;
    QTest::newRow("Exit, nothing to lose") << "exit" << false << false << QStringList{} << true;
    QTest::newRow("Exit, edited, Cancel") << "exit" << true << false << QStringList{exit} << false;
    QTest::newRow("Exit, edited, Yes") << "exit" << true << true << QStringList{exit} << true;
    QTest::newRow("close box, edited, Cancel") << "close" << true << false << QStringList{exit} << false;
    QTest::newRow("close box, edited, Yes") << "close" << true << true << QStringList{exit} << true;
  }
  void discardQuestion() {
    QFETCH(QString, command);
    QFETCH(bool, edited);
    QFETCH(bool, answer);
    QFETCH(QStringList, boxes);
    QFETCH(bool, proceeds);
    Window w;
    if (edited)
      Edit(w);
    else
      w.NewModel(1);
    // Checks the starting point: selecting a model alone leaves nothing unsaved, and Edit does.
    QCOMPARE(w.State.UnsavedChanges, edited);
    // The answer is queued in every row. Where nothing is unsaved no question comes up, and the
    // expected list of boxes is empty.
    w.Op.Answers.push_back(answer);
    const QByteArray before = RecordBytes(w.State);
    w.State.StopRequested = false;  // as while a watch scan runs

    if (command == QLatin1String("clear"))
      w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
    else if (command == QLatin1String("exit"))
      w.Item(QStringLiteral("MI_ExitPrg"))->trigger();
    else
      w.Form.close();

    QCOMPARE(BoxLines(w.Op), boxes);
    if (command == QLatin1String("clear")) {
      // Model 1 puts 1 into DeviceId and a cleared record holds 0. For "Clear, edited, Cancel"
      // proceeds is false, so the id stays 1, the pages stay visible and the edit still counts as
      // unsaved.
      QCOMPARE(w.State.Record.DeviceId, proceeds ? 0 : 1);
      QCOMPARE(w.Get<QTabWidget>(QStringLiteral("PC_MTabs"))->isVisible(), !proceeds);
      QCOMPARE(w.State.UnsavedChanges, !proceeds);
    } else {
      QCOMPARE(w.Form.isVisible(), !proceeds);
      // A refused exit must leave the flag false, so that a running scan goes on.
      QCOMPARE(w.State.StopRequested, proceeds);  // a closing window ends a running scan
    }
    if (!proceeds) {
      // Asking the question must not touch the record. The rows that do not proceed are all edited
      // ones, so the unsaved mark has to survive as well.
      QCOMPARE(RecordBytes(w.State), before);
      QVERIFY(w.State.UnsavedChanges);
    }
  }

  void portItems_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("number");
    for (int n : {1, 2, 3, 4, 20, 21}) QTest::newRow(qPrintable(QStringLiteral("COM%1").arg(n))) << QStringLiteral("MI_COM%1").arg(n) << n;
  }
  void portItems() {
    QFETCH(QString, item);
    QFETCH(int, number);
    Window w;
    w.NewModel(1);
    // COM3 is chosen first so that the COM1 row also has a change to make, COM1 being the default.
    // In the COM3 row the item is chosen twice and must stay checked.
    w.Item(QStringLiteral("MI_COM3"))->trigger();
    // The file is written as soon as the item is chosen: the language on the first line, the port
    // on the second, each ended by CR LF.
    QCOMPARE(SettingsFile(w), QByteArray("TR\r\nCOM3\r\n"));
    w.Item(item)->trigger();
    QCOMPARE(w.State.ComPortNumber, number);
    QCOMPARE(SettingsFile(w), QByteArray("TR\r\n") + QStringLiteral("COM%1").arg(number).toLatin1() + "\r\n");
    for (int n : {1, 2, 3, 4, 20, 21})
      QCOMPARE(w.Item(QStringLiteral("MI_COM%1").arg(n))->isChecked(), n == number);
    // The port belongs to the program's settings and not to the device configuration, so choosing
    // one must not bring up the discard question later.
    QVERIFY(!w.State.UnsavedChanges);
  }

  void languageItems_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("language");
    QTest::newRow("English") << "MI_English" << 1;
    QTest::newRow("Turkish") << "MI_Turkish" << 0;
  }
  void languageItems() {
    QFETCH(QString, item);
    QFETCH(int, language);
    Window w;
    // The record starts with the other language, 1 - 1 = 0 for English and 1 - 0 = 1 for Turkish,
    // so the item has to change it in both rows.
    w.State.Record.Language = 1 - language;
    w.Item(item)->trigger();
    QCOMPARE(static_cast<int>(w.State.Record.Language), language);
    // The whole file is written, so the port in use, here the default COM1, goes into it along
    // with the language.
    QCOMPARE(SettingsFile(w), QByteArray(language == 1 ? "EN" : "TR") + "\r\nCOM1\r\n");
    QCOMPARE(w.Item(QStringLiteral("MI_Turkish"))->isChecked(), language == 0);
    QCOMPARE(w.Item(QStringLiteral("MI_English"))->isChecked(), language == 1);
    // No catalogue is loaded: the captions stay in English.
    QCOMPARE(WithoutAccessKey(w.Item(QStringLiteral("MI_FileOpen"))->text()), QStringLiteral("Open"));
  }

  void reinitialisationSteps_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("port closed") << false;
    QTest::newRow("port held") << true;
  }
  void reinitialisationSteps() {
    QFETCH(bool, portOpen);
    Window w;
    w.NewModel(2);
    // The settings file says English on COM20.
    QFile settings(QString::fromStdString(w.State.DataFolder) + QStringLiteral("/QELDefaultCfg.txt"));
    // The file is replaced after the window has been set up as Turkish on COM1. The checks at the
    // end can therefore only hold if Clear reads it again.
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("EN\r\nCOM20\r\n");
    // Closing writes out the buffered text, which must be on disk before Clear reads the file.
    settings.close();
    if (portOpen) QVERIFY(w.Form.Link().OpenCommPort(19200, 2, 0));
    w.State.StopRequested = false;
    // Nothing has been edited since the model was selected, so Clear goes straight to the
    // re-initialisation without a question.
    w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
    // The flag alone would not show that the port was released, since a reset of the state can
    // clear it while the line is still open. The line itself is therefore checked too.
    QVERIFY(!w.State.Link.PortOpen);
    QVERIFY(!w.Line.IsOpen());  // released before the reset forgot it
    QVERIFY(w.State.StopRequested);
    QVERIFY(w.State.ConfigNotSynchronised);
    QCOMPARE(w.State.ChannelCount, 4);
    QVERIFY(w.Item(QStringLiteral("MI_English"))->isChecked());
    QVERIFY(!w.Item(QStringLiteral("MI_Turkish"))->isChecked());
    QVERIFY(w.Item(QStringLiteral("MI_COM20"))->isChecked());
    QVERIFY(!w.Item(QStringLiteral("MI_COM1"))->isChecked());
  }

  // An installed program (its folder without any write permission bit:
  // installed for root too) whose user data directory from the environment
  // cannot be used: one box naming the place and why, told once however
  // often the workspace is re-initialised, and nothing ever made or written
  // beside the program.
  void unusableDataHomeIsToldOnce_data() {
    QTest::addColumn<QString>("xdgDataHome");  // in the scratch folder; "=" + text: as it is; "-": unset
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("told");          // %1: the scratch folder, %2: what making /proc/vantoro-data says
    // Every message ends with this sentence, whatever the reason before it.
    const QString unused = QStringLiteral(" Settings and the port map are neither read nor saved until this is mended.");
    QTest::newRow("XDG_DATA_HOME names a file")
        << "a-file" << "home" << QStringLiteral("Error: The data folder cannot be made: %1/a-file is no folder.") + unused;
    QTest::newRow("XDG_DATA_HOME names a FIFO")
        << "a-fifo" << "home" << QStringLiteral("Error: The data folder cannot be made: %1/a-fifo is no folder.") + unused;
    // The link points to itself, so resolving it fails with ELOOP, which is 40 on Linux. The two
    // rows above name something that exists but is no folder, and their message carries no error
    // code.
    QTest::newRow("XDG_DATA_HOME is a link loop")
        << "loop" << "home"
        << QStringLiteral("Error: The data folder cannot be made: %1/loop/vantoro/QELDataFiles. Error code = 40") + unused;
    // The error code for a folder under /proc can depend on the system and the user, so the test
    // finds it out at run time and puts it in for %2.
    QTest::newRow("XDG_DATA_HOME cannot be made")
        << "=/proc/vantoro-data" << "home"
        << QStringLiteral("Error: The data folder cannot be made: /proc/vantoro-data/vantoro/QELDataFiles. Error code = %2") +
               unused;
    QTest::newRow("neither HOME nor XDG_DATA_HOME")
        << "-" << "-" << QStringLiteral("Error: There is no data folder: neither XDG_DATA_HOME nor HOME is set.") + unused;
  }
  void unusableDataHomeIsToldOnce() {
    QFETCH(QString, xdgDataHome);
    QFETCH(QString, home);
    QFETCH(QString, told);
    QTemporaryDir scratch;
    const std::filesystem::path dir = scratch.path().toStdString();
    const std::filesystem::path bin = dir / "usr" / "bin";
    std::filesystem::create_directories(bin);
    QFile file(QString::fromStdString((dir / "a-file").string()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QCOMPARE(::mkfifo((dir / "a-fifo").c_str(), 0600), 0);
    // Target and link are the same path, which makes the loop.
    std::filesystem::create_symlink(dir / "loop", dir / "loop");
    std::filesystem::permissions(bin, std::filesystem::perms(0555));
    // Three forms are told apart: "-" gives no value and unsets the variable,
    // "=/proc/vantoro-data" gives /proc/vantoro-data, and "a-file" gives that name inside the
    // scratch folder.
    const auto place = [&](const QString& where) -> std::optional<std::string> {
      if (where == "-") return std::nullopt;
      if (where.startsWith(QLatin1Char('='))) return where.mid(1).toStdString();
      return (dir / where.toStdString()).string();
    };
    ScopedEnvironment env;
    // Both variables must be set before the window is built, because the box is expected as soon
    // as it exists.
    env.Set("XDG_DATA_HOME", place(xdgDataHome));
    env.Set("HOME", place(home));
    {
      // The block ends the window's life before the folders are inspected, so anything written
      // while it closes would be noticed too.
      Window w(bin / "vantoro");
      // The test tries the same impossible folder itself and keeps errno at once, before another
      // call can change it.
      const int making = ::mkdir("/proc/vantoro-data", 0755) == 0 ? 0 : errno;
      // The markers are replaced by name. QString::arg fills the lowest marker present, so in the
      // row that holds only %2 it would put the scratch path where the error code belongs.
      const QStringList expected{
          QString(told).replace(QStringLiteral("%1"), scratch.path()).replace(QStringLiteral("%2"), QString::number(making))};
      QCOMPARE(BoxLines(w.Op), expected);
      QCOMPARE(QString::fromStdString(w.State.DataFolder), QString());
      // These commands would normally save the settings or read them again. None may bring the box
      // back or fall back to another folder.
      w.Item(QStringLiteral("MI_English"))->trigger();
      w.Item(QStringLiteral("MI_COM21"))->trigger();
      w.NewModel(1);
      w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
      QCOMPARE(BoxLines(w.Op).count(expected[0]), 1);
    }
    std::filesystem::permissions(bin, std::filesystem::perms(0755));
    // The test never creates the program file itself, so the folder must be completely empty.
    QVERIFY(std::filesystem::is_empty(bin));
    // In all rows but the last HOME names a place that could be made. It must not serve as a
    // substitute when XDG_DATA_HOME is set but cannot be used.
    QVERIFY(!std::filesystem::exists(dir / "home"));
  }

  void clearButtonEmptiesTheLog() {
    Window w;
    w.NewModel(1);
    w.Form.Link().LogLine("Tx > 00 04 FF 00 00 02 ");
    w.Get<QAbstractButton>(QStringLiteral("BT_ClearDebug"))->click();
    QCOMPARE(w.Form.LogMemoRef->toPlainText(), QString());
  }

  void noSettingsFileMeansTurkishOnCom1() {
    Window w;  // a fresh program folder: the data folder is created, no settings file yet
    // Both values are set away from the defaults first, so the re-initialisation has to restore
    // them and cannot pass by leaving them alone.
    w.State.Record.Language = 1;
    w.State.ComPortNumber = 4;
    w.Form.ReGenarateForm();
    QVERIFY(w.Item(QStringLiteral("MI_Turkish"))->isChecked());
    QVERIFY(w.Item(QStringLiteral("MI_COM1"))->isChecked());
    // This program folder can be written to, so the data folder lies beside the program and not in
    // the user's data directory.
    QCOMPARE(QString::fromStdString(w.State.DataFolder), w.ProgramDir.filePath(QStringLiteral("QELDataFiles")));
    QVERIFY(QFileInfo(QString::fromStdString(w.State.DataFolder)).isDir());
    // Falling back on the defaults does not write them: the file first appears when the user
    // chooses a language or a port.
    QVERIFY(!QFile::exists(QString::fromStdString(w.State.DataFolder) + QStringLiteral("/QELDefaultCfg.txt")));
  }
};

// The macro supplies a main with the application object that widgets need. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ShellTests)
#include "ShellTests.moc"
