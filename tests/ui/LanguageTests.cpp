// The two languages on the real window: the catalogue beside the program
// file, the language menu, the texts of the device and file boxes, a switch
// during a scan; and the small windows of the Help menu and the splash.
#include <QDesktopServices>
#include <QFile>
#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <sys/stat.h>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FileDialogs.h"
#include "HelpFormUnit.h"
#include "StartSplash.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

// Stands in for the desktop's handler of web addresses.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  explicit UrlCatcher(QList<QUrl>& opened) : opened(opened) {}

 public slots:
  void Open(const QUrl& url) { opened << url; }

 private:
  QList<QUrl>& opened;
};

namespace {

namespace fs = std::filesystem;

const fs::path kTurkishCatalogue = fs::path(VANTORO_SOURCE_DIR) / "translations" / "vantoro.tr.po";

// A program folder of the test's own with a catalogue beside "vantoro".
struct ProgramFolder {
  QTemporaryDir Dir;
  fs::path Program() const { return fs::path(Dir.path().toStdString()) / "vantoro"; }
  void PutCatalogue(const std::string& text, const char* name = "vantoro.tr.po") const {
    std::ofstream(Program().parent_path() / name, std::ios::binary) << text;
  }
  void PutTurkishCatalogue() const { fs::copy_file(kTurkishCatalogue, Program().parent_path() / "vantoro.tr.po"); }
};

// As the user reads them: the access key's mark is no part of the words.
QString MenuTitle(const Window& w, const char* name) {
  return WithoutAccessKey(w.Get<QMenu>(QString::fromLatin1(name))->title());
}
QString ItemText(const Window& w, const char* name) { return WithoutAccessKey(w.Item(QString::fromLatin1(name))->text()); }
QString TabText(const Window& w, const char* page) {
  auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
  return tabs->tabText(tabs->indexOf(w.Get<QWidget>(QString::fromLatin1(page))));
}
QString LabelText(const Window& w, const char* name) { return w.Get<QLabel>(QString::fromLatin1(name))->text(); }

// Menu titles, a few items, a tab and a label: what the user reads first.
QStringList Captions(const Window& w) {
  return {MenuTitle(w, "MI_File"),          ItemText(w, "MI_ExitPrg"),      MenuTitle(w, "MI_DataTranfer"),
          ItemText(w, "MI_DownloadToDevice"), ItemText(w, "MI_AboutLicense"), TabText(w, "TS_HVRWatch"),
          LabelText(w, "L_DeviceName")};
}
const QStringList kEnglishCaptions{"File", "Exit", "Data Transfer", "Download to Device", "About / License",
                                   "Watch", "Device: "};
const QStringList kTurkishCaptions{"Dosya",     QStringLiteral("Çıkış"),          QStringLiteral("Veri Aktarımı"),
                                   QStringLiteral("Cihaza Yükle"), QStringLiteral("Hakkında / Lisans"),
                                   QStringLiteral("İzleme"),       "Cihaz: "};

QString SettingsLine(const Window& w) {
  QFile file(QString::fromStdString((fs::path(w.State.DataFolder) / "QELDefaultCfg.txt").string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readLine()).trimmed();
}

// Captions that do not fit their control: a single-line label or a button
// narrower than its text, or a word-wrapped label shorter than its lines.
QString YesButtonText() {
  QMessageBox box(QMessageBox::Warning, QString(), QString(), QMessageBox::Yes | QMessageBox::Cancel);
  return box.button(QMessageBox::Yes)->text();
}

// The seven watch labels of channel 1.
QStringList Channel1(const Window& w) {
  QStringList texts;
  for (const char* name : {"L_HVRA_WatchMOoRTitleCh1", "L_HVRA_WatchMeasTempTitleCh1", "L_HVRA_WatchCurrentHeatSETCh1",
                           "L_HVRA_WatchRampingStatusCh1", "L_HVRA_WatchRampingCurrentSETCh1",
                           "L_HVRA_WatchAutotuneStatusCh1", "L_HVRA_WatchAutotuneElapsedTimeCh1"})
    texts << LabelText(w, name);
  return texts;
}

void ClickToggle(Window& w) {
  QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton")), Qt::LeftButton);
  AwaitLine(w.Form);
}

// The about box's texts, read while it is open, then closed with its button.
QStringList AboutBoxWhileOpen(Window& w) {
  QStringList seen;
  QTimer::singleShot(0, &w.Form, [&] {
    THelpForm& box = w.Form.HelpForm();
    seen << box.windowTitle();
    for (const char* name : {"HelpLabel1", "HelpLabel2", "HelpLabel3", "HelpLabel11", "HelpLabel12", "HelpLabel4",
                             "HelpLabel10", "HelpLabel5", "HelpLabel6", "HelpLabel7", "HelpLabel8"})
      seen << box.findChild<QLabel*>(QString::fromLatin1(name))->text();
    auto* ok = box.findChild<QPushButton*>(QStringLiteral("BT_HelpOK"));
    seen << ok->text();
    // With VANTORO_SCREENSHOTS set to a folder, a picture of the box there.
    if (const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOTS"); !folder.isEmpty())
      box.grab().save(QDir(folder).filePath(QStringLiteral("about-%1.png").arg(ok->text())));
    QVERIFY(box.isVisible());
    QVERIFY(box.isModal());
    QVERIFY(!box.findChild<QLabel*>(QStringLiteral("HelpImageCompany"))->pixmap().isNull());
    QVERIFY(!box.findChild<QLabel*>(QStringLiteral("dotQELImage"))->pixmap().isNull());
    ok->click();
  });
  w.Item(QStringLiteral("MI_AboutLicense"))->trigger();
  return seen;
}

}  // namespace

class LanguageTests : public QObject {
  Q_OBJECT

 private slots:
  // No catalogue beside the program: Turkish is checked and written, every
  // text stays English.
  void noCatalogueStaysEnglish() {
    Window w;
    QVERIFY(w.Item(QStringLiteral("MI_Turkish"))->isChecked());
    QCOMPARE(Captions(w), kEnglishCaptions);
    w.Item(QStringLiteral("MI_English"))->trigger();
    w.Item(QStringLiteral("MI_Turkish"))->trigger();
    QVERIFY(w.Item(QStringLiteral("MI_Turkish"))->isChecked());
    QCOMPARE(SettingsLine(w), QStringLiteral("TR"));
    QCOMPARE(Captions(w), kEnglishCaptions);
    QCOMPARE(YesButtonText(), QStringLiteral("&Yes"));  // no box mixes the languages
  }

  // The shipped catalogue beside the program: the window starts in Turkish
  // (no settings file), English needs no catalogue, and back again.
  void catalogueSwitchesTheWindow() {
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    QCOMPARE(Captions(w), kTurkishCaptions);
    QCOMPARE(ItemText(w, "MI_HVRA1TP"), QStringLiteral("VRIX-1P  V1.1  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP"));

    // Qt's own buttons follow where the system has Qt's translations.
    const bool qtTurkish = QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_tr.qm");
    if (qtTurkish) QCOMPARE(YesButtonText(), QStringLiteral("&Evet"));

    w.Item(QStringLiteral("MI_English"))->trigger();
    QCOMPARE(Captions(w), kEnglishCaptions);
    QCOMPARE(YesButtonText(), QStringLiteral("&Yes"));
    QVERIFY(w.Item(QStringLiteral("MI_English"))->isChecked());
    QVERIFY(!w.Item(QStringLiteral("MI_Turkish"))->isChecked());
    QCOMPARE(SettingsLine(w), QStringLiteral("EN"));

    w.Item(QStringLiteral("MI_Turkish"))->trigger();
    QCOMPARE(Captions(w), kTurkishCaptions);
    QCOMPARE(SettingsLine(w), QStringLiteral("TR"));
    // The model items are fixed texts and stay as they are.
    QCOMPARE(ItemText(w, "MI_HVRA2T"), QStringLiteral("VRIX-2  V1.1  -  2xTC, 4xRLY, 4xSSR, 2xINP"));

    // Outputs 5..8 of a ten-relay model, named when the model came in English,
    // follow a later change of language like every other caption.
    w.Item(QStringLiteral("MI_English"))->trigger();
    w.NewModel(4);
    QCOMPARE(w.Get<QLabel>(QStringLiteral("L_HVRAxxx_SSR1Title"))->text(), QStringLiteral("RELAY 5"));
    w.Item(QStringLiteral("MI_Turkish"))->trigger();
    QCOMPARE(w.Get<QLabel>(QStringLiteral("L_HVRAxxx_SSR1Title"))->text(), QStringLiteral("RÖLE 5"));
    QCOMPARE(w.Get<QLabel>(QStringLiteral("L_HVRAxxx_SSR4Title"))->text(), QStringLiteral("RÖLE 8"));
  }

  // A catalogue that translates a few entries (one of them only fuzzily) in
  // the folder the toolkit's layout names: those change, the rest stay English.
  void partialCatalogue() {
    ProgramFolder folder;
    fs::create_directories(folder.Program().parent_path() / "locale" / "tr" / "LC_MESSAGES");
    folder.PutCatalogue(
        "msgctxt \"qellanguages.filecaption\"\nmsgid \"File\"\nmsgstr \"Dosya\"\n\n"
        "#, fuzzy\nmsgctxt \"qellanguages.exitprgcaption\"\nmsgid \"Exit\"\nmsgstr \"\\303\\207\\304\\261k\\304\\261\\305\\237\"\n\n"
        "msgid \"Watch\"\nmsgstr \"\\304\\260zleme\"\n",
        "locale/tr/LC_MESSAGES/vantoro.po");
    Window w(folder.Program());
    QCOMPARE(Captions(w), QStringList({"Dosya", "Exit", "Data Transfer", "Download to Device", "About / License",
                                       QStringLiteral("İzleme"), "Device: "}));
  }

  // A device failure and a refused file in Turkish: boxes and the status
  // caption in the table's current texts.
  void deviceAndFileBoxesInTurkish() {
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    w.Line.SetPortAbsent(true);
    w.Item(QStringLiteral("MI_Device_ID_Rev"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList({QStringLiteral("Error: COM port açılamıyor..."),
                                      QStringLiteral("Error: İşlem başarısız...")}));
    QCOMPARE(StatusLines(w.Op).first(), QStringLiteral("Cihaza bağlanmaya çalışılıyor..."));

    w.Op.Boxes.clear();
    const fs::path empty = folder.Program().parent_path() / "empty.qel";
    std::ofstream(empty, std::ios::binary).flush();
    ScriptedDialogs dialogs;
    dialogs.Otherwise = empty.string();
    w.Form.SetFileDialogs(&dialogs);
    w.State.UnsavedChanges = true;
    w.Op.Answers = {true};
    w.Item(QStringLiteral("MI_FileOpen"))->trigger();
    QCOMPARE(BoxLines(w.Op),
             QStringList({QStringLiteral("YesCancel: Kaydedilmemiş veriler var. Gerçekten yeni bir dosya açmak "
                                         "istiyor musunuz?"),
                          QStringLiteral("Error: Dosya tanınmadı.")}));
    w.Form.SetFileDialogs(nullptr);
  }

  // A language, port or module-address choice that the settings file
  // cannot keep: the choice holds for this run, the write-error box says it
  // will not last (in the language just chosen), and what stands in the
  // file's place stays; a data folder that has gone is not made again.
  // (A read-only data folder: ReadOnlyDataFolderWindowTests.)
  void aChoiceTheSettingsFileCannotKeepIsTold_data() {
    QTest::addColumn<QString>("place");  // what takes the settings file's place
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("box");
    QTest::newRow("English, a folder in its place")
        << "folder" << "MI_English" << "Error: Error while opening file. Error code = 21";
    QTest::newRow("English, a FIFO in its place")
        << "fifo" << "MI_English" << "Error: Error while opening file. Error code = 6";
    QTest::newRow("Turkish, a folder in its place")
        << "folder" << "MI_Turkish" << QStringLiteral("Error: Dosya açılırken hata oluştu. Hata kodu = 21");
    QTest::newRow("COM3, a FIFO in its place")
        << "fifo" << "MI_COM3" << QStringLiteral("Error: Dosya açılırken hata oluştu. Hata kodu = 6");
    QTest::newRow("module address, a folder in its place")
        << "folder" << "MI_ModuleAddress" << QStringLiteral("Error: Dosya açılırken hata oluştu. Hata kodu = 21");
    QTest::newRow("English, the data folder gone")
        << "gone" << "MI_English" << "Error: Error while opening file. Error code = 2";
    QTest::newRow("COM2, the data folder gone")
        << "gone" << "MI_COM2" << QStringLiteral("Error: Dosya açılırken hata oluştu. Hata kodu = 2");
    QTest::newRow("module address, the data folder gone")
        << "gone" << "MI_ModuleAddress" << QStringLiteral("Error: Dosya açılırken hata oluştu. Hata kodu = 2");
  }
  void aChoiceTheSettingsFileCannotKeepIsTold() {
    QFETCH(QString, place);
    QFETCH(QString, item);
    QFETCH(QString, box);
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    if (item == "MI_Turkish") w.Item(QStringLiteral("MI_English"))->trigger();  // written while it still can be
    const fs::path file = fs::path(w.State.DataFolder) / "QELDefaultCfg.txt";
    fs::remove(file);
    if (place == "folder") fs::create_directory(file);
    else if (place == "fifo") QCOMPARE(::mkfifo(file.c_str(), 0600), 0);
    else fs::remove_all(file.parent_path());
    const auto kind = fs::symlink_status(file).type();
    w.Op.Boxes.clear();

    const bool address = item == "MI_ModuleAddress";
    if (address) w.Op.InputAnswers = {"12"};
    w.Item(item)->trigger();
    QStringList boxes = BoxLines(w.Op);
    if (address && !boxes.isEmpty() && boxes.front().startsWith(QLatin1String("Input: "))) boxes.removeFirst();
    QCOMPARE(boxes, QStringList{box});
    if (address)
      QCOMPARE(w.State.Link.GivenAddress, 12);
    else
      QVERIFY(w.Item(item)->isChecked());
    QCOMPARE(MenuTitle(w, "MI_File"), item == "MI_English" ? QStringLiteral("File") : QStringLiteral("Dosya"));
    QCOMPARE(fs::symlink_status(file).type(), kind);
  }

  // Every menu has access keys in either language, one key per entry of a
  // menu, the captions' words as they were: Alt and the key open a menu of
  // the bar, F10 opens the first.
  void menusHaveAccessKeys_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("file");  // File's title with its key
    QTest::addColumn<int>("key");
    QTest::newRow("English") << "MI_English" << "&File" << int(Qt::Key_F);
    QTest::newRow("Turkish") << "MI_Turkish" << "&Dosya" << int(Qt::Key_D);
  }
  void menusHaveAccessKeys() {
    QFETCH(QString, item);
    QFETCH(QString, file);
    QFETCH(int, key);
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    w.Item(item)->trigger();
    w.NewModel(1);
    auto* bar = w.Form.findChild<QMenuBar*>(QStringLiteral("MainMenu"));
    auto* fileMenu = w.Get<QMenu>(QStringLiteral("MI_File"));
    QCOMPARE(fileMenu->title(), file);
    // The port menu fills its devices as it opens.
    auto* ports = w.Get<QMenu>(QStringLiteral("MI_SelectPort"));
    emit ports->aboutToShow();
    std::function<void(const QList<QAction*>&, const QString&)> check = [&](const QList<QAction*>& actions,
                                                                            const QString& where) {
      QStringList keys;
      for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible()) continue;
        const QString text = a->text();
        const int at = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
        QVERIFY2(at >= 0, qPrintable(where + ": no key in " + text));
        const QString k = text.mid(at + 1, 1).toLower();
        QVERIFY2(!keys.contains(k), qPrintable(where + ": key " + k + " twice, at " + text));
        keys << k;
        if (a->menu()) check(a->menu()->actions(), WithoutAccessKey(text));
      }
    };
    check(bar->actions(), QStringLiteral("menu bar"));

    w.Form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.Form));
    QTest::keyClick(&w.Form, Qt::Key(key), Qt::AltModifier);
    QTRY_VERIFY(fileMenu->isVisible());
    fileMenu->hide();
    QTRY_VERIFY(!fileMenu->isVisible());
    QTest::keyClick(&w.Form, Qt::Key_F10);
    QTRY_VERIFY(fileMenu->isVisible());
    fileMenu->hide();
  }

  // Switching language while a scan runs: the live values turn to dashes at
  // once, the scan goes on, and the next good cycle shows them again.
  void languageSwitchDuringScan() {
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    w.Module = SimulatedModule(1, 115);
    w.NewModel(1);
    w.State.ConfigNotSynchronised = false;
    w.Get<QTabWidget>(QStringLiteral("PC_MTabs"))->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVRWatch")));
    w.Module.SetTemperature(1, 100.0);

    QList<QStringList> seen;
    QStringList toggles;
    w.Op.OnEvents = [&](int n) {
      seen << Channel1(w);
      if (n == 1) {
        w.Item(QStringLiteral("MI_English"))->trigger();
        seen << Channel1(w);
        toggles << LabelText(w, "TP_HVRWatchScanButton");
      }
      if (n == 2) ClickToggle(w);
    };
    ClickToggle(w);

    QCOMPARE(BoxLines(w.Op), QStringList{});
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0), QStringList({QStringLiteral("İYİ"), "100", "100", "OFF", "---", "OFF", "---"}));
    QCOMPARE(seen.at(1), QStringList(7, QStringLiteral("---")));
    QCOMPARE(seen.at(2), QStringList({"GOOD", "100", "100", "OFF", "---", "OFF", "---"}));
    QCOMPARE(toggles, QStringList{"Stop"});
    QCOMPARE(w.Form.Scan().ScanCount(), 2u);
    QVERIFY(!w.State.Scanning);
  }

  // The about box follows the current language each time it opens.
  void aboutBoxInBothLanguages() {
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    // The data folder in use, beside this program (its folder is writable).
    const QString dataFolder = QString::fromStdString(w.State.DataFolder);
    QVERIFY(dataFolder.endsWith(QStringLiteral("/QELDataFiles")));
    QCOMPARE(AboutBoxWhileOpen(w),
             QStringList({QStringLiteral("Hakkında / Lisans"), "KORVEXVantoro", "V1.2 Rev : B, Haziran 2026",
                          QStringLiteral("Veri klasörü: ") + dataFolder, "vantoro.example", "support@vantoro.example",
                          "Lisans:", QStringLiteral("Vantoro: tescilli yazılım, tüm hakları saklıdır."),
                          QStringLiteral("Qt 6 (pencere kütüphanesi): GNU LGPL sürüm 3"),
                          QStringLiteral("zlib (dosya sağlama toplamları): zlib Lisansı"),
                          QStringLiteral("libsodium (servis kodu özetleri): ISC Lisansı"), "", "Tamam"}));
    QVERIFY(!w.Form.HelpForm().isVisible());
    w.Item(QStringLiteral("MI_English"))->trigger();
    QCOMPARE(AboutBoxWhileOpen(w), QStringList({"About / License", "KORVEXVantoro", "V1.2 Rev : B, June 2026",
                                                "Data folder: " + dataFolder, "vantoro.example", "support@vantoro.example",
                                                "License:", "Vantoro: proprietary software, all rights reserved.",
                                                "Qt 6 (window toolkit): GNU LGPL version 3",
                                                "zlib (file checksums): zlib License",
                                                "libsodium (service code hashes): ISC License", "", "OK"}));
  }

  // A data folder whose path is wider than its line (a long user name under
  // ~/.local/share): the line keeps its caption and the folder's own name and
  // shortens the path in its middle instead of cutting its end off; the
  // tooltip holds the whole path.
  void aboutBoxShortensALongDataFolder_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::newRow("tr") << "tr" << QStringLiteral("Veri klasörü: ");
    QTest::newRow("en") << "en" << QStringLiteral("Data folder: ");
  }
  void aboutBoxShortensALongDataFolder() {
    QFETCH(QString, language);
    QFETCH(QString, caption);
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    if (language == QLatin1String("en")) w.Item(QStringLiteral("MI_English"))->trigger();
    const QString path = QStringLiteral("/home/%1/.local/share/vantoro/QELDataFiles").arg(QString(40, QLatin1Char('k')));
    w.State.DataFolder = path.toStdString();
    QString text;
    QString tip;
    int needs = 0;
    int room = 0;
    QTimer::singleShot(0, &w.Form, [&] {
      THelpForm& box = w.Form.HelpForm();
      const auto* line = box.findChild<QLabel*>(QStringLiteral("HelpLabel3"));
      text = line->text();
      tip = line->toolTip();
      needs = QFontMetrics(line->font()).horizontalAdvance(text);
      room = line->contentsRect().width();
      box.findChild<QPushButton*>(QStringLiteral("BT_HelpOK"))->click();
    });
    w.Item(QStringLiteral("MI_AboutLicense"))->trigger();
    QVERIFY2(needs <= room, qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needs).arg(room)));
    QVERIFY2(text.startsWith(caption + QStringLiteral("/home/k")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("/QELDataFiles")), qPrintable(text));
    QVERIFY2(text.contains(QChar(0x2026)), qPrintable(text));
    QCOMPARE(tip, path);
  }

  // The web-site label opens the site with the desktop's handler, and turns
  // bold under the mouse.
  void linkOpensTheWebSite() {
    Window w;
    QList<QUrl> opened;
    UrlCatcher catcher(opened);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    THelpForm& box = w.Form.HelpForm();
    box.FillHelp(3);
    auto* link = box.findChild<QLabel*>(QStringLiteral("HelpLabel11"));
    QVERIFY(link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(link, &enter);
    QVERIFY(link->font().bold());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    QVERIFY(!link->font().bold());
    QVERIFY(link->font().underline());
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://vantoro.example"))});
  }

  void checkForUpdatesNamesTheWebSite() {
    ProgramFolder folder;
    folder.PutTurkishCatalogue();
    Window w(folder.Program());
    w.Item(QStringLiteral("MI_CheckNewVersion"))->trigger();
    w.Item(QStringLiteral("MI_English"))->trigger();
    w.Item(QStringLiteral("MI_CheckNewVersion"))->trigger();
    QCOMPARE(BoxLines(w.Op),
             QStringList({QStringLiteral("Information: Yeni bir sürüm olup olmadığını öğrenmek için lütfen web "
                                         "sitemizi ziyaret edin : vantoro.example"),
                          "Information: Please visit our web site to check for a new version : vantoro.example"}));
  }

  void releaseDateFollowsTheLanguageFlag() {
    QCOMPARE(QString::fromUtf8(ReleaseDateText(0)), QStringLiteral("Haziran 2026"));
    QCOMPARE(QString::fromUtf8(ReleaseDateText(1)), QStringLiteral("June 2026"));
  }

  // The splash takes its picture's 650 x 200 and shows it; the window and
  // the program carry the program icon.
  void splashAndIcon() {
    TStartSplashForm splash;
    splash.show();
    QCOMPARE(splash.size(), QSize(650, 200));
    const QPixmap picture = splash.findChild<QLabel*>(QStringLiteral("StartSplashImage"))->pixmap();
    QCOMPARE(picture.size(), QSize(650, 200));
    // The artwork, not an empty fill: its left edge is the dark blue of the picture.
    const QColor corner = picture.toImage().pixelColor(2, 2);
    QVERIFY2(corner.blue() > corner.red() + 40, qPrintable(corner.name()));
    splash.close();

    Window w;
    QVERIFY(!w.Form.windowIcon().isNull());
    QCOMPARE(HelpImageListCompany().at(2).size(), QSize(133, 40));
    QCOMPARE(CompanyIconImageList().at(2).size(), QSize(48, 48));
  }
};

QTEST_MAIN(LanguageTests)
#include "LanguageTests.moc"
