// The File menu on the real window: Save, Save As and Open through scripted
// dialogs into scratch folders, the boxes they show in order, the state they
// leave; the settings file written by the language and port items and read by
// every re-initialisation; and the Qt dialogs prepared as the commands ask.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "ConfigFile.h"
#include "FileCommands.h"
#include "FileDialogs.h"
#include "QtFileDialogs.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

// A window with scripted dialogs and a scratch folder for its files.
struct FileWindow : Window {
  ScriptedDialogs Dialogs;
  QTemporaryDir Files;

  explicit FileWindow(const std::filesystem::path& programFile = {}) : Window(programFile) {
    Form.SetFileDialogs(&Dialogs);
  }
  std::string Path(const char* name) const { return Files.filePath(QString::fromLatin1(name)).toStdString(); }
  void Run(const char* item) { Item(QString::fromLatin1(item))->trigger(); }
  bool TabsShown() const { return Get<QTabWidget>(QStringLiteral("PC_MTabs"))->isVisible(); }
  bool TitleNames(const char* file) const { return Form.windowTitle().endsWith(QStringLiteral("   |   ") + file); }
};

QByteArray FileBytes(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
void WriteBytes(const std::string& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}
QByteArray ImageBytes(const Window& w) {
  return QByteArray(reinterpret_cast<const char*>(&w.State.Record.Image), sizeof w.State.Record.Image);
}
QString SettingsPath(const Window& w) {
  return QString::fromStdString(w.State.DataFolder) + QStringLiteral("/QELDefaultCfg.txt");
}
QByteArray SettingsFile(const Window& w) { return FileBytes(SettingsPath(w).toStdString()); }

// The edits the round trip saves and expects back, as the user makes them.
struct ControlValue {
  const char* Control;
  double Value;
};
// The sensor type comes before the temperatures it scales.
constexpr ControlValue kEdits[] = {
    {"SE_DeviceAddress", 37},      {"CB_BaudRate", 2},        {"CB_StopBitParity", 1},
    {"CB_HVRSensorType_Ch1", 3},   {"FS_HVRSET_1_Channel1", 250}, {"SP_HVRPbc_Ch1", 12},
    {"CB_HVRALRType_1", 4},        {"FS_HVRAbsAlr_1_SET", 180},  {"CB_HVRAxxx_Output_RLY1", 5},
};

void Set(const Window& w, const ControlValue& c) {
  QWidget* control = w.Get<QWidget>(QString::fromLatin1(c.Control));
  if (auto* s = qobject_cast<QSpinBox*>(control))
    s->setValue(static_cast<int>(c.Value));
  else if (auto* d = qobject_cast<QDoubleSpinBox*>(control))
    d->setValue(c.Value);
  else if (auto* l = qobject_cast<QComboBox*>(control))
    l->setCurrentIndex(static_cast<int>(c.Value));
  else
    QFAIL(c.Control);
}
double Shown(const Window& w, const char* name) {
  QWidget* control = w.Get<QWidget>(QString::fromLatin1(name));
  if (auto* s = qobject_cast<QSpinBox*>(control)) return s->value();
  if (auto* d = qobject_cast<QDoubleSpinBox*>(control)) return d->value();
  if (auto* l = qobject_cast<QComboBox*>(control)) return l->currentIndex();
  return -1e9;
}

// A file of model 1 as the program writes it, changed by `edit` and given a
// fresh checksum, so that only the changed field decides.
QByteArray Model1File(const std::function<void(ConfigRecord&)>& edit) {
  SharedState state;
  ResetSharedState(state);
  state.Record.DeviceId = 1;
  state.Record.FirmwareRev = ModelAt(1)->FirmwareRevision;
  state.Record.RecordSize = kRecordSize;
  edit(state.Record);
  state.Record.Crc = 0;
  RecordBytes bytes = RecordToBytes(state.Record);
  const uint32_t crc = ConfigCrc32(bytes);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(crc >> (8 * i));
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray Flipped(QByteArray bytes, int at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

const QString kOpenQuestion = QStringLiteral("YesCancel: There is unsaved data. Do you really want to open a new file?");
const QString kNotRecognized = QStringLiteral("Error: File is not recognized.");
const QString kExitQuestion = QStringLiteral("YesCancel: There is unsaved data. Do you really want to exit program?");

// Calls `act` on the next file dialog that opens modally, from inside its
// own event loop; gives up after a number of event-loop turns without one.
void WhenFileDialogOpens(const std::function<void(QFileDialog&)>& act, int turnsLeft = 100) {
  QTimer::singleShot(0, [act, turnsLeft] {
    if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
      act(*dialog);
    else if (turnsLeft > 0)
      WhenFileDialogOpens(act, turnsLeft - 1);
  });
}

}  // namespace

class FileMenuTests : public QObject {
  Q_OBJECT

 private slots:
  // New model → edit → save → Clear → Open: the controls show the saved
  // values, and no question is asked since nothing was left unsaved.
  void saveClearOpenRoundTrip_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("model 2, Save As with a bare name") << 2 << "MI_FileSaveAs" << "plant" << "plant.qel";
    QTest::newRow("model 1, Save without a name asks for one") << 1 << "MI_FileSave" << "oven.qel" << "oven.qel";
  }
  void saveClearOpenRoundTrip() {
    QFETCH(int, model);
    QFETCH(QString, command);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    FileWindow w;
    w.NewModel(model);
    for (const ControlValue& c : kEdits) Set(w, c);
    QVERIFY(w.State.UnsavedChanges);
    const QByteArray edited = ImageBytes(w);

    const std::string path = w.Path(qPrintable(written));
    w.Dialogs.Answers = {w.Path(qPrintable(typed)), path};
    w.Run(qPrintable(command));
    QCOMPARE(FileBytes(path).size(), 808);
    QCOMPARE(w.State.CurrentFileName, path);
    QVERIFY(w.TitleNames(qPrintable(written)));
    QVERIFY(!w.State.UnsavedChanges);

    w.Run("MI_ClearEntry");
    QVERIFY(!w.TabsShown());
    QVERIFY(w.State.CurrentFileName.empty());

    w.Run("MI_FileOpen");
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(QLines(w.Dialogs.Kinds), (QStringList{"save", "open"}));
    // Both dialogs start in the data folder: no file was current when they opened.
    for (const FileDialogSettings& s : w.Dialogs.Settings) QCOMPARE(s.InitialFolder, w.State.DataFolder);
    QCOMPARE(w.Dialogs.Settings[0].Title, std::string("Save As"));
    QCOMPARE(w.Dialogs.Settings[1].Title, std::string("Open"));

    QVERIFY(w.TabsShown());
    QCOMPARE(static_cast<int>(w.State.Record.DeviceId), model);
    QCOMPARE(ImageBytes(w), edited);
    for (const ControlValue& c : kEdits) QVERIFY2(Shown(w, c.Control) == c.Value, c.Control);
    QCOMPARE(w.State.CurrentFileName, path);
    QVERIFY(w.TitleNames(qPrintable(written)));
    QVERIFY(!w.State.UnsavedChanges);
    QVERIFY(w.State.ConfigNotSynchronised);
    QVERIFY(w.Item(QStringLiteral("MI_FileSave"))->isEnabled());
    QVERIFY(!w.Item(QStringLiteral("MI_FileNew"))->isEnabled());
    w.Form.close();
    QVERIFY(!w.Form.isVisible());
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  // Open with unsaved edits, answered Yes: whatever the file, the workspace
  // was re-initialised first; a refused file leaves the no-model state.
  void openShowsItsBoxesInOrder_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("model");  // 0: refused
    using R = ConfigRecord;
    QTest::newRow("empty") << QByteArray() << QStringList{kOpenQuestion, kNotRecognized} << 0;
    QTest::newRow("27 bytes") << Model1File([](R&) {}).left(27) << QStringList{kOpenQuestion, kNotRecognized} << 0;
    QTest::newRow("wrong magic") << Model1File([](R& r) { r.Magic ^= 1; })
                                 << QStringList{kOpenQuestion, kNotRecognized} << 0;
    QTest::newRow("a byte changed") << Flipped(Model1File([](R&) {}), 300)
                                    << QStringList{kOpenQuestion, kNotRecognized} << 0;
    QTest::newRow("809 bytes") << Model1File([](R&) {}) + '\0'
                               << QStringList{kOpenQuestion,
                                              "Error: File size is larger than expected. Try with a newer version of "
                                              "program if available...",
                                              kNotRecognized}
                               << 0;
    QTest::newRow("format 1.3") << Model1File([](R& r) { r.FormatVersion = 0x00010300; })
                                << QStringList{kOpenQuestion,
                                               "Error: Please use newer version of program to open this file.",
                                               kNotRecognized}
                                << 0;
    QTest::newRow("unknown device") << Model1File([](R& r) { r.DeviceId = 9; })
                                    << QStringList{kOpenQuestion, "Error: Unknown Device ID.", kNotRecognized} << 0;
    QTest::newRow("format 1.1 A") << Model1File([](R& r) { r.FormatVersion = 0x00010101; })
                                  << QStringList{kOpenQuestion,
                                                 "Warning: This file is created with an older version of program. "
                                                 "Please check for the new features and compatibility; Ver:V1.1 Rev : A"}
                                  << 1;
    QTest::newRow("older firmware") << Model1File([](R& r) { r.FirmwareRev = 105; })
                                    << QStringList{kOpenQuestion,
                                                   "Warning: The file belongs to a device with older version firmware. "
                                                   "The device may not support the possible newer features. Please "
                                                   "check for compatibility."}
                                    << 1;
    QTest::newRow("model 3, not offered by New")
        << Model1File([](R& r) {
             r.DeviceId = 3;
             r.FirmwareRev = ModelAt(3)->FirmwareRevision;
           })
        << QStringList{kOpenQuestion} << 3;
  }
  void openShowsItsBoxesInOrder() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, boxes);
    QFETCH(int, model);
    FileWindow w;
    w.NewModel(2);
    Set(w, kEdits[4]);
    const std::string path = w.Path("chosen.qel");
    WriteBytes(path, file);
    w.Op.Answers = {true};
    w.Dialogs.Answers = {path};
    w.Run("MI_FileOpen");

    QCOMPARE(BoxLines(w.Op), boxes);
    QVERIFY(!w.State.UnsavedChanges);
    QCOMPARE(static_cast<int>(w.State.Record.DeviceId), model);
    QCOMPARE(w.TabsShown(), model != 0);
    QCOMPARE(w.Item(QStringLiteral("MI_FileSaveAs"))->isEnabled(), model != 0);
    QCOMPARE(w.Item(QStringLiteral("MI_FileNew"))->isEnabled(), model == 0);
    QCOMPARE(w.State.CurrentFileName, model != 0 ? path : std::string());
    QCOMPARE(w.TitleNames("chosen.qel"), model != 0);
    if (model == 0) {
      // Defaults: the edit is gone with the refused file.
      SharedState defaults;
      ResetSharedState(defaults);
      QVERIFY(ImageBytes(w) == QByteArray(reinterpret_cast<const char*>(&defaults.Record.Image),
                                          sizeof defaults.Record.Image));
    } else {
      // The catalogue's firmware revision is stamped on the opened model.
      QCOMPARE(w.State.Record.FirmwareRev, ModelAt(model)->FirmwareRevision);
    }
    QCOMPARE(FileBytes(path), file);  // opening never writes
  }

  // Open answered Cancel at the question or in the dialog changes nothing.
  void openCancelledChangesNothing_data() {
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("question answered Cancel") << false << QStringList{};
    QTest::newRow("dialog cancelled") << true << QStringList{"open"};
  }
  void openCancelledChangesNothing() {
    QFETCH(bool, answerYes);
    QFETCH(QStringList, asked);
    FileWindow w;
    w.NewModel(1);
    Set(w, kEdits[4]);
    const QByteArray before = ImageBytes(w);
    w.Op.Answers = {answerYes};
    w.Run("MI_FileOpen");
    QCOMPARE(BoxLines(w.Op), QStringList{kOpenQuestion});
    QCOMPARE(QLines(w.Dialogs.Kinds), asked);
    QCOMPARE(ImageBytes(w), before);
    QVERIFY(w.State.UnsavedChanges);
    QVERIFY(w.TabsShown());
  }

  // A save that did not reach the disk reports it, keeps the previous name
  // and leaves the edits unsaved, so that closing still asks.
  void failedSaveKeepsTheExitQuestion_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("savedBefore");
    QTest::newRow("Save As into a missing folder") << "MI_FileSaveAs" << false;
    QTest::newRow("Save after the folder went away") << "MI_FileSave" << true;
  }
  void failedSaveKeepsTheExitQuestion() {
    QFETCH(QString, command);
    QFETCH(bool, savedBefore);
    FileWindow w;
    w.NewModel(1);
    QTemporaryDir folder;
    const std::string first = (folder.path() + QStringLiteral("/first.qel")).toStdString();
    if (savedBefore) {
      w.Dialogs.Answers = {first};
      w.Run("MI_FileSaveAs");
      QCOMPARE(w.State.CurrentFileName, first);
      QVERIFY(folder.remove());
    }
    Set(w, kEdits[4]);
    w.Dialogs.Answers = {w.Path("missing/second.qel")};
    w.Run(qPrintable(command));

    QCOMPARE(BoxLines(w.Op), QStringList{"Error: Error while opening file. Error code = 2"});
    QCOMPARE(w.State.CurrentFileName, savedBefore ? first : std::string());
    QCOMPARE(w.TitleNames("first.qel"), savedBefore);
    QVERIFY(w.State.UnsavedChanges);

    w.Form.close();
    QCOMPARE(BoxLines(w.Op).size(), 2);
    QCOMPARE(BoxLines(w.Op).last(), kExitQuestion);
    QVERIFY(w.Form.isVisible());
  }

  // Save As onto an existing file asks first; Cancel writes nothing.
  void saveAsOntoAnExistingFile_data() {
    QTest::addColumn<bool>("overwrite");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }
  void saveAsOntoAnExistingFile() {
    QFETCH(bool, overwrite);
    FileWindow w;
    w.NewModel(2);
    Set(w, kEdits[0]);
    const std::string path = w.Path("existing.qel");
    WriteBytes(path, "previous");
    w.Op.Answers = {overwrite};
    w.Dialogs.Answers = {path};
    w.Run("MI_FileSaveAs");
    QCOMPARE(BoxLines(w.Op), QStringList{"OkCancel: File already exists. Overwrite?"});
    QCOMPARE(FileBytes(path).size(), overwrite ? 808 : 8);
    QCOMPARE(w.State.UnsavedChanges, !overwrite);
    QCOMPARE(w.TitleNames("existing.qel"), overwrite);
  }

  // Every save of the window whose target is a link to nothing yet (here
  // "real/<name>", relative to the link): the link stays, the file it names
  // is made, and nothing else is left beside it.
  void aLinkToNothingYetKeepsTheLinkAndGetsItsFile_data() {
    QTest::addColumn<QString>("save");  // a menu item, or "log" for the Messages log's Save As
    QTest::addColumn<QString>("name");
    QTest::newRow("File > Save As") << "MI_FileSaveAs" << "saved.qel";
    QTest::newRow("Export Report, PDF") << "MI_ExportReport" << "report.pdf";
    QTest::newRow("Export Report, HTML") << "MI_ExportReport" << "report.html";
    QTest::newRow("the Messages log's Save As") << "log" << "messages.txt";
  }
  void aLinkToNothingYetKeepsTheLinkAndGetsItsFile() {
    QFETCH(QString, save);
    QFETCH(QString, name);
    FileWindow w;
    w.NewModel(1);
    const std::filesystem::path link = w.Path(qPrintable(name));
    const std::filesystem::path real = link.parent_path() / "real" / link.filename();
    std::filesystem::create_directories(real.parent_path());
    std::filesystem::create_symlink(std::filesystem::path("real") / link.filename(), link);
    w.Dialogs.Answers = {link.string()};
    if (save == "log")
      w.Form.LogMemoRef->SaveAsAction()->trigger();
    else
      w.Run(qPrintable(save));
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(QLines(w.Dialogs.Kinds), QStringList{"save"});
    QVERIFY2(std::filesystem::is_symlink(link), "the link was replaced");
    QVERIFY2(std::filesystem::is_regular_file(real), "the file the link names was not made");
    if (save != "log") QVERIFY(std::filesystem::file_size(real) > 0);
    for (const auto& entry : std::filesystem::directory_iterator(real.parent_path())) QCOMPARE(entry.path(), real);
  }

  // Save and Save As are offered only with a model selected; Open always.
  void fileItemsFollowTheWorkspace() {
    FileWindow w;
    for (bool modelSelected : {false, true, false}) {
      if (modelSelected) w.NewModel(1);
      if (!modelSelected && w.TabsShown()) w.Run("MI_ClearEntry");
      QCOMPARE(w.Item(QStringLiteral("MI_FileSave"))->isEnabled(), modelSelected);
      QCOMPARE(w.Item(QStringLiteral("MI_FileSaveAs"))->isEnabled(), modelSelected);
      QVERIFY(w.Item(QStringLiteral("MI_FileOpen"))->isEnabled());
      QCOMPARE(w.Item(QStringLiteral("MI_FileSave"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    }
    // A disabled item's command does not run.
    w.Item(QStringLiteral("MI_FileSave"))->trigger();
    QCOMPARE(QLines(w.Dialogs.Kinds), QStringList{});
  }

  // The language and port items write the settings file at once; every
  // re-initialisation, and a new start on the same program file, reads it.
  void menuChoicesPersist_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("languageMark");
    QTest::addColumn<QString>("portMark");
    QTest::newRow("COM20") << QStringList{"MI_COM20"} << QByteArray("TR\r\nCOM20\r\n") << "MI_Turkish" << "MI_COM20";
    QTest::newRow("English") << QStringList{"MI_English"} << QByteArray("EN\r\nCOM1\r\n") << "MI_English"
                             << "MI_COM1";
    QTest::newRow("English on COM21, back to Turkish")
        << QStringList{"MI_English", "MI_COM21", "MI_Turkish"} << QByteArray("TR\r\nCOM21\r\n") << "MI_Turkish"
        << "MI_COM21";
  }
  void menuChoicesPersist() {
    QFETCH(QStringList, items);
    QFETCH(QByteArray, file);
    QFETCH(QString, languageMark);
    QFETCH(QString, portMark);
    auto marked = [&](const Window& w) {
      for (const char* item : {"MI_Turkish", "MI_English", "MI_COM1", "MI_COM20", "MI_COM21"})
        QVERIFY2(w.Item(QString::fromLatin1(item))->isChecked() ==
                     (languageMark == QLatin1String(item) || portMark == QLatin1String(item)),
                 item);
    };

    std::filesystem::path program;
    {
      FileWindow w;
      program = w.ProgramPath();
      QVERIFY(!QFile::exists(SettingsPath(w)));
      w.NewModel(1);
      for (const QString& item : items) w.Item(item)->trigger();
      QCOMPARE(SettingsFile(w), file);
      QVERIFY(!w.State.UnsavedChanges);
      marked(w);
      w.Run("MI_ClearEntry");  // re-reads the file just written
      marked(w);
      QCOMPARE(BoxLines(w.Op), QStringList{});

      // A new start beside the same program file (whose scratch folder
      // lives as long as the first window).
      FileWindow again(program);
      marked(again);
      QCOMPARE(SettingsFile(again), file);
    }
  }

  // What a start reads from the settings file it finds.
  void settingsFileAtStart_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("languageMark");
    QTest::addColumn<QString>("portMark");
    QTest::newRow("no file") << false << QByteArray() << "MI_Turkish" << "MI_COM1";
    QTest::newRow("EN on COM4") << true << QByteArray("EN\r\nCOM4\r\n") << "MI_English" << "MI_COM4";
    QTest::newRow("lower-case en, COM5") << true << QByteArray("en\r\nCOM5\r\n") << "MI_Turkish" << "MI_COM1";
    QTest::newRow("only EN") << true << QByteArray("EN") << "MI_English" << "MI_COM1";
  }
  void settingsFileAtStart() {
    QFETCH(bool, present);
    QFETCH(QByteArray, file);
    QFETCH(QString, languageMark);
    QFETCH(QString, portMark);
    QTemporaryDir programDir;
    QVERIFY(QDir(programDir.path()).mkdir(QStringLiteral("QELDataFiles")));
    const QString settings = programDir.filePath(QStringLiteral("QELDataFiles/QELDefaultCfg.txt"));
    if (present) WriteBytes(settings.toStdString(), file);

    FileWindow w(std::filesystem::path(programDir.filePath(QStringLiteral("vantoro")).toStdString()));
    QCOMPARE(QString::fromStdString(w.State.DataFolder), programDir.filePath(QStringLiteral("QELDataFiles")));
    QVERIFY(w.Item(languageMark)->isChecked());
    QVERIFY(w.Item(portMark)->isChecked());
    QCOMPARE(w.Item(QStringLiteral("MI_Turkish"))->isChecked(), languageMark == QLatin1String("MI_Turkish"));
    QCOMPARE(w.Item(QStringLiteral("MI_COM1"))->isChecked(), portMark == QLatin1String("MI_COM1"));
    // Reading never writes.
    QCOMPARE(QFile::exists(settings), present);
  }

  // The Qt dialogs as the commands prepare them; titles in the current language.
  void qtDialogsPrepared_data() {
    QTest::addColumn<bool>("forSaving");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("filters");
    QTest::newRow("Save As") << true << QStringLiteral("Farkl\u0131 Kaydet") << QStringList{"QEL Cfg. (*.qel)"};
    QTest::newRow("Open") << false << QStringLiteral("A\u00e7") << QStringList{"*.qel"};
  }
  void qtDialogsPrepared() {
    QFETCH(bool, forSaving);
    QFETCH(QString, title);
    QFETCH(QStringList, filters);
    QELLanguages texts;
    texts.SetText(Txt::asavedialogtitle, "Farkl\u0131 Kaydet");
    texts.SetText(Txt::anopendialogtitle, "A\u00e7");
    QTemporaryDir folder;
    SharedState state;
    ResetSharedState(state);
    state.DataFolder = folder.path().toStdString();

    RecordingOperator op;
    op.AttachTexts(&texts);

    QFileDialog dialog;
    QtFileDialogs::Prepare(dialog, forSaving ? SaveDialogSettings(state, op) : OpenDialogSettings(state, op), texts,
                           forSaving);
    QCOMPARE(dialog.windowTitle(), title);
    QCOMPARE(dialog.nameFilters(), filters);
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("qel"));
    QCOMPARE(dialog.directory().absolutePath(), QDir(folder.path()).absolutePath());
    QCOMPARE(dialog.acceptMode(), forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(dialog.fileMode(), forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QVERIFY(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  }

  // Without injected dialogs the window asks through Qt's own: Save As opens
  // in the data folder, a name typed without extension gets ".qel", and the
  // file is written; a cancelled Open dialog changes nothing.
  void windowUsesQtDialogs() {
    Window w;
    w.NewModel(1);
    Set(w, kEdits[0]);
    QString seenTitle;
    QString seenFolder;
    WhenFileDialogOpens([&](QFileDialog& dialog) {
      seenTitle = dialog.windowTitle();
      seenFolder = dialog.directory().absolutePath();
      // Typed into the name box, as the user does (selectFile leaves a
      // focused box alone).
      auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) QFAIL("the save dialog has no file-name box");
      QTest::keyClicks(name, QStringLiteral("typed"));
      static_cast<QDialog&>(dialog).accept();  // the file dialog's own accept, as its button does
    });
    w.Item(QStringLiteral("MI_FileSaveAs"))->trigger();
    QCOMPARE(seenTitle, QStringLiteral("Save As"));
    QCOMPARE(seenFolder, QString::fromStdString(w.State.DataFolder));
    const QString written = QString::fromStdString(w.State.DataFolder) + QStringLiteral("/typed.qel");
    QCOMPARE(QString::fromStdString(w.State.CurrentFileName), written);
    QCOMPARE(QFileInfo(written).size(), 808);
    QCOMPARE(BoxLines(w.Op), QStringList{});

    Set(w, kEdits[4]);
    w.Op.Answers = {true};
    WhenFileDialogOpens([&](QFileDialog& dialog) {
      seenTitle = dialog.windowTitle();
      seenFolder = dialog.directory().absolutePath();
      dialog.reject();
    });
    w.Item(QStringLiteral("MI_FileOpen"))->trigger();
    QCOMPARE(seenTitle, QStringLiteral("Open"));
    QCOMPARE(seenFolder, QString::fromStdString(w.State.DataFolder));  // the current file's folder
    QCOMPARE(BoxLines(w.Op), QStringList{kOpenQuestion});
    QVERIFY(w.State.UnsavedChanges);
    QCOMPARE(QString::fromStdString(w.State.CurrentFileName), written);
  }
};

QTEST_MAIN(FileMenuTests)
#include "FileMenuTests.moc"
