// Data Transfer > Compare with Device... and File > Export Report... through
// the menus, against the simulated module in process: the compare window's
// list after edits on every page (in English and in Turkish with the Turkish
// locale's decimal comma), its two actions, the failures, and the report as
// PDF (read back with pdftotext) and HTML.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QXmlStreamReader>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <cstring>

#include "CompareWindow.h"
#include <QApplication>
#include "ParameterTable.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

namespace fs = std::filesystem;

const fs::path kTurkishCatalogue = fs::path(VANTORO_SOURCE_DIR) / "translations" / "vantoro.tr.po";

// The locale a user's desktop gives the program, for the length of a test.
class LocaleScope {
 public:
  explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
  ~LocaleScope() { QLocale::setDefault(saved); }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  QLocale saved;
};

// A window on a model-2 module, in Turkish when the catalogue lies beside the
// program (the window starts in Turkish without a settings file).
struct ModelTwoWindow {
  QTemporaryDir ProgramDir;
  fs::path Program() const { return fs::path(ProgramDir.path().toStdString()) / "vantoro"; }
  explicit ModelTwoWindow(bool turkish) {
    if (turkish) fs::copy_file(kTurkishCatalogue, Program().parent_path() / "vantoro.tr.po");
    w = std::make_unique<Window>(Program());
    if (!turkish) w->Item(QStringLiteral("MI_English"))->trigger();
    w->Module = SimulatedModule(2, 115);
    w->NewModel(2);
  }
  std::unique_ptr<Window> w;
};

QStringList Rows(const CompareWindow* view) {
  QStringList rows;
  const auto* table = view->findChild<QTableWidget*>(QStringLiteral("TW_CompareDifferences"));
  for (int r = 0; r < table->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells << table->item(r, c)->text();
    rows << cells.join(QStringLiteral(" | "));
  }
  return rows;
}

QString CountText(const CompareWindow* view) {
  return view->findChild<QLabel*>(QStringLiteral("L_CompareCount"))->text();
}

void Click(const CompareWindow* view, const char* button) {
  QTest::mouseClick(view->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

bool SameImage(const RegisterImage& a, const RegisterImage& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One edit on each page, as the user makes it in the controls.
void EditEveryPage(Window& w) {
  w.Get<QSpinBox>(QStringLiteral("SE_ResponseDelay"))->setValue(40);
  w.Get<QDoubleSpinBox>(QStringLiteral("FS_HVR_Ramp_C_t_Ch2"))->setValue(2.5);
  w.Get<QComboBox>(QStringLiteral("CB_HVRALRType_3"))->setCurrentIndex(2);
  w.Get<QComboBox>(QStringLiteral("CB_HVRAxxx_Output_RLY4"))->setCurrentIndex(3);
  QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn2")), Qt::LeftButton);
}

QString PdfText(const QString& pdf) {
  QProcess tool;
  tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                           QStringLiteral("-")});
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return {};
  return QString::fromUtf8(tool.readAllStandardOutput());
}

// The words of a text, one blank between them: a caption the page wrapped
// reads the same as one it did not.
QString Words(const QString& text) { return text.simplified(); }

// Every caption, unit and value the report must hold for the window's record,
// as the parameter table names them.
QStringList ExpectedTexts(const Window& w, char decimalPoint) {
  QStringList texts;
  const ConfigRecord& record = w.State.Record;
  for (const Parameter& p : ParametersOf(record.DeviceId)) {
    texts << QString::fromStdString(ParameterCaption(p, record.DeviceId, w.Texts));
    texts << QString::fromStdString(ParameterShownText(record, p, decimalPoint));
    if (!UnitInCaption(p, w.Texts)) texts << QString::fromStdString(std::string(p.Unit));
    texts << QString::fromStdString(ParameterGroupTitle(p, w.Texts));
  }
  texts.removeAll(QString());
  texts.removeDuplicates();
  return texts;
}

}  // namespace

class CompareReportWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void listsEachEditedParameter_data() {
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("none");
    QTest::newRow("English") << false
                             << QStringList{
                                    QStringLiteral("MODBUS |  | Response Delay (milliseconds) |  | 40 | 0"),
                                    QStringLiteral("Control | Channel 2 | Ramping (°C/t) |  | 2.5 | 0.0"),
                                    QStringLiteral("Alarm | Alarm 3 | Alarm Type |  | Band | Relative"),
                                    QStringLiteral("Outputs |  | RELAY 4 |  | Alarm-1 | ---------"),
                                    QStringLiteral("Outputs | Test NetIn Contacts | NetIn2 |  | ON | OFF")}
                             << QStringLiteral("Differences: 5")
                             << QStringLiteral("No differences: the device holds the configuration of the editor.");
    QTest::newRow("Turkish, decimal comma")
        << true
        << QStringList{QStringLiteral("MODBUS |  | Cevap Gecikmesi (milisaniye) |  | 40 | 0"),
                       QStringLiteral("Kontrol | Kanal 2 | Rampa (°C/t) |  | 2,5 | 0,0"),
                       QStringLiteral("Alarm | Alarm 3 | Alarm Tipi |  | Band | Relative"),
                       QStringLiteral("Çıkışlar |  | RÖLE 4 |  | Alarm-1 | ---------"),
                       QStringLiteral("Çıkışlar | NetIn Kontak Testi | NetIn2 |  | ON | OFF")}
        << QStringLiteral("Farklılıklar: 5")
        << QStringLiteral("Fark yok: cihazdaki konfigürasyon editördekiyle aynı.");
  }

  // After a download nothing differs; one edit on each page is listed
  // exactly, the editor unchanged by the comparison; Take from Device makes
  // the editor the module's, and nothing differs any more.
  void listsEachEditedParameter() {
    QFETCH(bool, turkish);
    QFETCH(QStringList, rows);
    const LocaleScope locale(turkish ? QLocale(QLocale::Turkish, QLocale::Turkey) : QLocale(QLocale::English));
    ModelTwoWindow m(turkish);
    Window& w = *m.w;

    w.Item(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op).size(), 1);
    w.Op.Boxes.clear();
    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList{});
    CompareWindow* view = w.Form.CompareView();
    QVERIFY(view && view->isVisible());
    QCOMPARE(Rows(view), QStringList{});
    QTEST(CountText(view), "none");
    QVERIFY(!view->findChild<QPushButton*>(QStringLiteral("BT_CompareTake"))->isEnabled());
    view->close();

    EditEveryPage(w);
    const RegisterImage edited = w.State.Record.Image;
    const uint16_t editedNetIn = w.State.NetInBits;
    w.State.UnsavedChanges = false;
    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(BoxLines(w.Op), QStringList{});
    QVERIFY(view->isVisible());
    QCOMPARE(Rows(view), rows);
    QTEST(CountText(view), "count");
    QVERIFY(SameImage(w.State.Record.Image, edited));
    QCOMPARE(w.State.NetInBits, editedNetIn);
    QVERIFY(!w.State.UnsavedChanges);

    Click(view, "BT_CompareCopy");
    const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), rows.size() + 1);
    QCOMPARE(copied[2], QString(rows[1]).replace(QStringLiteral(" | "), QStringLiteral("\t")));

    Click(view, "BT_CompareTake");
    QVERIFY(!view->isVisible());
    QVERIFY(SameImage(w.State.Record.Image, w.Module.Image()));
    QCOMPARE(w.State.NetInBits, w.Module.NetInBits());
    QVERIFY(w.State.UnsavedChanges);
    // The controls show what was taken, and the next edit starts from there.
    QCOMPARE(w.Get<QSpinBox>(QStringLiteral("SE_ResponseDelay"))->value(), 0);
    QCOMPARE(w.Get<QComboBox>(QStringLiteral("CB_HVRAxxx_Output_RLY4"))->currentIndex(), 0);
    QCOMPARE(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn2"))->text(), QStringLiteral("NetIn2 OFF"));

    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);
    QCOMPARE(Rows(view), QStringList{});
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  // Download from the compare window: the download's own workflow and box,
  // and the module holds the editor afterwards.
  void downloadFromTheWindowSendsTheEditor() {
    ModelTwoWindow m(false);
    Window& w = *m.w;
    EditEveryPage(w);
    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);
    CompareWindow* view = w.Form.CompareView();
    QVERIFY(view);
    QCOMPARE(Rows(view).size(), 5);
    const RegisterImage editor = w.State.Record.Image;

    Click(view, "BT_CompareDownload");
    AwaitLine(w.Form);
    QVERIFY(!view->isVisible());
    QCOMPARE(BoxLines(w.Op), QStringList{"Information: Download successfully completed..."});
    QVERIFY(SameImage(w.Module.Image(), editor));
    QCOMPARE(w.Module.NetInBits(), w.State.NetInBits);
    QVERIFY(SameImage(w.State.Record.Image, editor));
  }

  // Reopened, the window starts with no row chosen; Tab leaves the table
  // for the buttons rather than walking its cells.
  void reopenedWithoutASelectionAndTabReachesTheButtons() {
    ModelTwoWindow m(false);
    Window& w = *m.w;
    EditEveryPage(w);
    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);
    CompareWindow* view = w.Form.CompareView();
    QVERIFY(view && view->isVisible());
    auto* table = view->findChild<QTableWidget*>(QStringLiteral("TW_CompareDifferences"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(2, 2)).center());
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    view->close();

    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);
    QVERIFY(view->isVisible());
    QCOMPARE(table->selectionModel()->selectedRows().size(), 0);
    QVERIFY(!table->currentIndex().isValid());

    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view));
    table->setFocus();
    QVERIFY(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    QVERIFY(qobject_cast<QPushButton*>(next));
    QVERIFY(view->isAncestorOf(next));
    view->close();
  }

  void failuresShowTheirBoxesAndLeaveTheEditor_data() {
    QTest::addColumn<int>("moduleModel");
    QTest::addColumn<bool>("portAbsent");
    QTest::addColumn<int>("silentFrom");  // the module stops answering from this request on; 0: never
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("module of another model")
        << 1 << false << 0 << QStringList{"Error: Wrong device. Device ID mismatch..."};
    QTest::newRow("port does not open") << 2 << true << 0
                                        << QStringList{"Error: Can not open COM port...",
                                                       "Error: Upload failed. Try again..."};
    QTest::newRow("no module answers") << 2 << false << 1
                                       << QStringList{"Error: Can not connect to device...",
                                                      "Error: Upload failed. Try again..."};
    // The search takes two requests, the fifth is the third block read.
    QTest::newRow("a block read fails") << 2 << false << 5 << QStringList{"Error: Upload failed. Try again..."};
  }

  void failuresShowTheirBoxesAndLeaveTheEditor() {
    QFETCH(int, moduleModel);
    QFETCH(bool, portAbsent);
    QFETCH(int, silentFrom);
    ModelTwoWindow m(false);
    Window& w = *m.w;
    w.Module = SimulatedModule(static_cast<uint16_t>(moduleModel), 115);
    w.Module.Image().SetPair[0].SET_1 = 321;  // differs from the editor: a read must not bring it in
    w.Line.SetPortAbsent(portAbsent);
    if (silentFrom > 0) w.Module.ArmFault({FaultKind::NoReply, FaultRepeat::FromNth, silentFrom});
    EditEveryPage(w);
    const RegisterImage editor = w.State.Record.Image;
    const uint16_t netIn = w.State.NetInBits;

    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);
    QTEST(BoxLines(w.Op), "boxes");
    QVERIFY(!w.Form.CompareView() || !w.Form.CompareView()->isVisible());
    QVERIFY(SameImage(w.State.Record.Image, editor));
    QCOMPARE(w.State.NetInBits, netIn);
    QVERIFY(!w.State.Link.PortOpen);
  }

  void reportHoldsEveryCaptionAndValue_data() {
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("headings");
    QTest::newRow("PDF, English") << false << QStringLiteral("report.pdf")
                                  << QStringList{"Configuration Report", "Connected device", "MODBUS", "Control",
                                                 "Alarm", "Outputs", "Test NetIn Contacts"};
    QTest::newRow("PDF, Turkish") << true << QStringLiteral("rapor.pdf")
                                  << QStringList{QStringLiteral("Konfigürasyon Raporu"),
                                                 QStringLiteral("İletişim kurulan cihaz"), QStringLiteral("Kontrol"),
                                                 QStringLiteral("Çıkışlar"), QStringLiteral("NetIn Kontak Testi"),
                                                 QStringLiteral("Giriş Kanalı"), QStringLiteral("Değer")};
    QTest::newRow("HTML, English") << false << QStringLiteral("report.html")
                                   << QStringList{"Configuration Report", "Connected device", "Outputs"};
    QTest::newRow("HTML, Turkish") << true << QStringLiteral("rapor.HTML")
                                   << QStringList{QStringLiteral("İletişim kurulan cihaz"),
                                                  QStringLiteral("Giriş Kanalı")};
  }

  // A model-2 configuration with a module met since the start: every
  // caption, unit and value of the parameter table in the report, in the
  // window's language (ş, ğ, ı, İ intact).
  void reportHoldsEveryCaptionAndValue() {
    QFETCH(bool, turkish);
    QFETCH(QString, name);
    QFETCH(QStringList, headings);
    const LocaleScope locale(turkish ? QLocale(QLocale::Turkish, QLocale::Turkey) : QLocale(QLocale::English));
    ModelTwoWindow m(turkish);
    Window& w = *m.w;
    EditEveryPage(w);
    w.Get<QDoubleSpinBox>(QStringLiteral("FS_HVRSET_1_Channel1"))->setValue(255);
    // The longest alarm type in every column: the Alarm table at its widest.
    for (int alarm = 1; alarm <= 4; ++alarm)
      w.Get<QComboBox>(QStringLiteral("CB_HVRALRType_%1").arg(alarm))->setCurrentText(QStringLiteral("minus Band inhibit"));
    w.Item(QStringLiteral("MI_CompareWithDevice"))->trigger();
    AwaitLine(w.Form);  // meets the module
    w.Form.CompareView()->close();

    const QString path = m.ProgramDir.filePath(name);
    ScriptedDialogs dialogs;
    dialogs.Otherwise = path.toStdString();
    w.Form.SetFileDialogs(&dialogs);
    w.Item(QStringLiteral("MI_ExportReport"))->trigger();
    w.Form.SetFileDialogs(nullptr);
    QCOMPARE(BoxLines(w.Op), QStringList{});

    QString text;
    if (name.endsWith(QLatin1String(".pdf"))) {
      if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
      QFile pdf(path);
      QVERIFY(pdf.open(QIODevice::ReadOnly));
      QVERIFY(pdf.read(5) == "%PDF-");
      text = PdfText(path);
      // With VANTORO_SCREENSHOTS set to a folder, the PDF is kept there.
      if (const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOTS"); !folder.isEmpty())
        QFile::copy(path, QDir(folder).filePath(name));
    } else {
      QFile html(path);
      QVERIFY(html.open(QIODevice::ReadOnly));
      QXmlStreamReader reader(&html);
      while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters()) text += reader.text().toString() + QLatin1Char(' ');
      }
      QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    }
    const QString words = Words(text);
    const char point = turkish ? ',' : '.';
    QStringList missing;
    for (const QString& expected : ExpectedTexts(w, point) + headings)
      if (!words.contains(Words(expected))) missing << expected;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(" / "))));
    // The module's facts and the editor's values in the window's own form.
    QVERIFY(words.contains(QStringLiteral("V1.1 Rev : E")));
    QVERIFY(words.contains(turkish ? QStringLiteral("2,5") : QStringLiteral("2.5")));
    QVERIFY(words.contains(QStringLiteral("19200")));
    // Each table's heading words whole, the crowded Alarm table's too: five
    // tables (the NetIn contacts, MODBUS, Control, Alarm, Outputs), each
    // headed by the parameter and unit words, none split inside a word
    // ("Paramet/er", "Parametr/e").
    for (const Txt heading : {Txt::compare_parametercaption, Txt::compare_unitcaption}) {
      const QString word = QString::fromStdString(w.Texts.Text(heading));
      const QRegularExpression whole(QStringLiteral("(^|\\s)") + QRegularExpression::escape(word) +
                                     QStringLiteral("(\\s|$)"));
      QVERIFY2(words.count(whole) == 5, qPrintable(QStringLiteral("\"%1\" whole %2 times in: %3")
                                                        .arg(word)
                                                        .arg(words.count(whole))
                                                        .arg(words)));
    }
  }

  // A report to a folder that is not there, or to a place nobody may write:
  // the write-error box, and nothing left behind.
  void reportThatCannotBeWrittenShowsTheWriteErrorBox_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("box");
    QTest::newRow("missing folder") << QStringLiteral("missing/report.pdf")
                                    << QStringLiteral("Error: Error while opening file. Error code = 2");
    QTest::newRow("missing folder, HTML") << QStringLiteral("missing/report.html")
                                          << QStringLiteral("Error: Error while opening file. Error code = 2");
    QTest::newRow("read-only place") << QStringLiteral("/sys/vantoro-report.pdf")
                                     << QStringLiteral("Error: Error while opening file. Error code = 13");
  }

  void reportThatCannotBeWrittenShowsTheWriteErrorBox() {
    QFETCH(QString, path);
    ModelTwoWindow m(false);
    Window& w = *m.w;
    const QString target = path.startsWith(QLatin1Char('/')) ? path : m.ProgramDir.filePath(path);
    ScriptedDialogs dialogs;
    dialogs.Otherwise = target.toStdString();
    w.Form.SetFileDialogs(&dialogs);
    w.Item(QStringLiteral("MI_ExportReport"))->trigger();
    w.Form.SetFileDialogs(nullptr);
    QTEST(BoxLines(w.Op).join(QLatin1Char('\n')), "box");
    QVERIFY(!QFile::exists(target));
  }

  // An existing report is replaced whole once the user agrees, and kept as it
  // was when the user cancels.
  void anExistingReportIsReplacedOnlyWhenAgreed() {
    ModelTwoWindow m(false);
    Window& w = *m.w;
    const QString path = m.ProgramDir.filePath(QStringLiteral("report.html"));
    {
      QFile old(path);
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.write("old report");
    }
    ScriptedDialogs dialogs;
    dialogs.Otherwise = path.toStdString();
    w.Form.SetFileDialogs(&dialogs);
    w.Op.Answers = {false};
    w.Item(QStringLiteral("MI_ExportReport"))->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old report"));
    file.close();

    w.Op.Answers = {true};
    w.Item(QStringLiteral("MI_ExportReport"))->trigger();
    w.Form.SetFileDialogs(nullptr);
    QCOMPARE(BoxLines(w.Op), QStringList({"OkCancel: File already exists. Overwrite?",
                                      "OkCancel: File already exists. Overwrite?"}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("<!DOCTYPE html>"));
    QCOMPARE(QDir(m.ProgramDir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("report")),
             QStringList{QStringLiteral("report.html")});
  }
};

QTEST_MAIN(CompareReportWindowTests)
#include "CompareReportWindowTests.moc"
