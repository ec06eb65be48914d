// The window's File > Export Report and vantoro-cli report, of the same file:
// the same HTML page, but for what does not come from the file (the connected
// device and the NetIn test contacts set in the window), which only the
// window's report has and which says where it comes from; the module's own
// model there, also where it is not the file's.
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include "ConfigFile.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

namespace fs = std::filesystem;

QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The page without its date and time (the two reports are written moments apart).
QString WithoutDate(QString html) {
  return html.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d")), QStringLiteral("DATE"));
}

// The page without the sections headed by one of `titles` (heading and table).
QString WithoutSections(QString html, const QStringList& titles) {
  for (const QString& title : titles) {
    const QRegularExpression section(QStringLiteral("<h2[^>]*>") + QRegularExpression::escape(title) +
                                     QStringLiteral("</h2>\\n<table[^>]*>\\n(?:.*\\n)*?</table>\\n"));
    html.remove(section);
  }
  return html;
}

}  // namespace

class ReportAgreementTests : public QObject {
  Q_OBJECT

 private slots:
  void windowAndCommandLineReportAFileAlike_data() {
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<int>("moduleModel");  // the module met later; the file is model 2's
    QTest::newRow("English") << false << 2;
    QTest::newRow("Turkish") << true << 2;
    QTest::newRow("English, a module of another model") << false << 1;
    QTest::newRow("Turkish, a module of another model") << true << 1;
  }

  void windowAndCommandLineReportAFileAlike() {
    QFETCH(bool, turkish);
    QFETCH(int, moduleModel);
    QTemporaryDir programDir;
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    if (turkish)
      fs::copy_file(fs::path(VANTORO_SOURCE_DIR) / "translations" / "vantoro.tr.po", program.parent_path() / "vantoro.tr.po");
    Window w(program);
    if (!turkish) w.Item(QStringLiteral("MI_English"))->trigger();
    w.Module = SimulatedModule(static_cast<uint16_t>(moduleModel), 115);

    // A model-2 file with values of its own.
    SharedState saved;
    ResetSharedState(saved);
    saved.Record.DeviceId = 2;
    SelectModel(saved, 2);
    saved.Record.Language = turkish ? 0 : 1;
    saved.Record.Image.SetPair[1].SET_1 = 255;
    saved.Record.Image.SensorChannelParams[0].SensorType = 6;  // tenths
    saved.Record.Image.SetPair[0].SET_2 = 1234;
    saved.Record.Image.AlarmBlockParams[2].ALRType = 2;
    const std::string file = (program.parent_path() / "line 3.qel").string();
    RecordingOperator quiet;
    QVERIFY(WriteConfigFile(saved, quiet, file));

    ScriptedDialogs dialogs;
    w.Form.SetFileDialogs(&dialogs);
    dialogs.Answers = {file};
    w.Item(QStringLiteral("MI_FileOpen"))->trigger();
    QCOMPARE(BoxLines(w.Op), QStringList{});
    // Contacts set in the window are not part of the file.
    QTest::mouseClick(w.Get<QLabel>(QStringLiteral("TP_ContactNetIn2")), Qt::LeftButton);

    const QString fromWindow = programDir.filePath(QStringLiteral("window.html"));
    dialogs.Answers = {fromWindow.toStdString()};
    w.Item(QStringLiteral("MI_ExportReport"))->trigger();
    QCOMPARE(BoxLines(w.Op), QStringList{});

    const QString fromCli = programDir.filePath(QStringLiteral("cli.html"));
    QProcess cli;
    cli.start(QStringLiteral(VANTORO_CLI),
              {QStringLiteral("--data-folder"), QString::fromStdString(w.State.DataFolder), QStringLiteral("--language"),
               turkish ? QStringLiteral("tr") : QStringLiteral("en"), QStringLiteral("report"),
               QString::fromStdString(file), QStringLiteral("-o"), fromCli});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);

    // No module met yet: the very same page.
    const QString cliPage = WithoutDate(ReadText(fromCli));
    QVERIFY(cliPage.contains(QStringLiteral("<td>123.4</td>")));
    QCOMPARE(WithoutDate(ReadText(fromWindow)), cliPage);

    // After a module was met: the same page but for the device's sections,
    // each saying where it comes from.
    w.Item(QStringLiteral("MI_Device_ID_Rev"))->trigger();
    QVERIFY(AwaitLine(w.Form));  // the module met is the window's once the job has reported back
    QCOMPARE(BoxLines(w.Op).size(), 1);
    const QString again = programDir.filePath(QStringLiteral("window-module.html"));
    dialogs.Answers = {again.toStdString()};
    w.Item(QStringLiteral("MI_ExportReport"))->trigger();
    w.Form.SetFileDialogs(nullptr);
    const QString device = QString::fromStdString(w.Texts.Text(Txt::report_modulecaption));
    const QString contacts = QString::fromStdString(w.Texts.Text(Txt::l_hvraxxx_netintesttitlecaption))
                                 .remove(QRegularExpression(QStringLiteral("[: ]+$"))) +
                             QStringLiteral(" (") + QString::fromStdString(w.Texts.Text(Txt::report_netinfromwindowcaption)) +
                             QStringLiteral(")");
    const QString withModule = WithoutDate(ReadText(again));
    QVERIFY2(withModule.contains(QStringLiteral(">") + device + QStringLiteral("</h2>")), qPrintable(withModule));
    QVERIFY2(withModule.contains(QStringLiteral(">") + contacts + QStringLiteral("</h2>")), qPrintable(withModule));
    QVERIFY(withModule.contains(QStringLiteral("<td>NetIn2</td><td></td><td>ON</td>")));
    // The file's model among the file's facts, the module's own in its section.
    const QString model = QString::fromStdString(w.Texts.Text(Txt::report_modelcaption))
                              .remove(QRegularExpression(QStringLiteral("[: ]+$")));
    const QString modelOfModule = moduleModel == 1 ? QStringLiteral("VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP")
                                                   : QStringLiteral("VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP");
    QVERIFY2(withModule.contains(QStringLiteral("<tr><th>") + model + QStringLiteral("</th><td>") + modelOfModule +
                                 QStringLiteral("</td></tr>")),
             qPrintable(withModule));
    QVERIFY(cliPage.contains(QStringLiteral("<td>VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP</td>")));
    QCOMPARE(WithoutSections(withModule, {device, contacts}), cliPage);
  }
};

QTEST_MAIN(ReportAgreementTests)
#include "ReportAgreementTests.moc"
