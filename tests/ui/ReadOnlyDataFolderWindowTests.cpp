// A data folder its user may not write to (mode 0555), as an ordinary user
// meets it: every choice the settings file keeps (the language, the COM port,
// the module address) holds for this run and the write-error box says it
// will not last; the settings file stays as it was. The Port Map's save says
// so too and comes back with the choices. The test runs as an
// ordinary user (under root, ctest starts it as "nobody"): root writes into
// any folder whatever its mode.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "PortMapForm.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

namespace fs = std::filesystem;

std::string TextOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The data folder beside `program` made, holding `settings`, and made
// read-only; false where this user writes into it all the same (root).
bool ReadOnlyDataFolder(const QTemporaryDir& programDir, const std::string& settings) {
  const fs::path data = DataFolderOf(programDir).toStdString();
  fs::create_directories(data);
  std::ofstream(data / "QELDefaultCfg.txt", std::ios::binary) << settings;
  fs::permissions(data, fs::perms(0555));
  if (::access(data.c_str(), W_OK) != 0) return true;
  fs::permissions(data, fs::perms(0755));
  return false;
}

}  // namespace

class ReadOnlyDataFolderWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void everySettingsWriteThatFailsIsTold_data() {
    QTest::addColumn<QString>("settings");  // the settings file as the user left it
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("answer");  // typed into the module address box
    QTest::newRow("Turkish chosen") << "EN\r\nCOM1\r\n" << "MI_Turkish" << "";
    QTest::newRow("English chosen") << "TR\r\nCOM1\r\n" << "MI_English" << "";
    QTest::newRow("COM3 chosen") << "EN\r\nCOM1\r\n" << "MI_COM3" << "";
    QTest::newRow("module address 12") << "EN\r\nCOM1\r\n" << "MI_ModuleAddress" << "12";
    QTest::newRow("module address cleared") << "EN\r\nCOM1\r\n@7\r\n" << "MI_ModuleAddress" << " ";
  }
  void everySettingsWriteThatFailsIsTold() {
    QFETCH(QString, settings);
    QFETCH(QString, item);
    QFETCH(QString, answer);
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    const fs::path data = DataFolderOf(programDir).toStdString();
    const fs::path file = data / "QELDefaultCfg.txt";
    if (!ReadOnlyDataFolder(programDir, settings.toStdString()))
      QSKIP("this user writes into a read-only folder (root): run as an ordinary user, as ctest does");

    Window w(program);
    QCOMPARE(w.State.DataFolder, data.string());
    QCOMPARE(BoxLines(w.Op), QStringList{});
    const bool address = item == "MI_ModuleAddress";
    if (address) w.Op.InputAnswers = {answer.toStdString()};
    w.Item(item)->trigger();
    QStringList boxes = BoxLines(w.Op);
    if (address && !boxes.isEmpty() && boxes.front().startsWith(QLatin1String("Input: "))) boxes.removeFirst();
    // No catalogue beside the program: the texts are English in either language.
    QCOMPARE(boxes, QStringList{QStringLiteral("Error: Error while opening file. Error code = 13")});
    // The choice holds for this run.
    if (item == "MI_Turkish") QCOMPARE(int(w.State.Record.Language), 0);
    if (item == "MI_English") QCOMPARE(int(w.State.Record.Language), 1);
    if (item == "MI_COM3") QCOMPARE(w.State.ComPortNumber, 3);
    if (address) QCOMPARE(w.State.Link.GivenAddress, answer.trimmed().isEmpty() ? 0 : answer.toInt());
    if (!address) QVERIFY(w.Item(item)->isChecked());
    // Nothing changed on the disk, nothing left behind.
    fs::permissions(data, fs::perms(0755));
    QCOMPARE(TextOf(file), settings.toStdString());
    QCOMPARE(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
  }

  void portMapSaveThatFailsIsTold() {
    QTemporaryDir programDir;
    QVERIFY(programDir.isValid());
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    const fs::path data = DataFolderOf(programDir).toStdString();
    if (!ReadOnlyDataFolder(programDir, "EN\r\nCOM1\r\n"))
      QSKIP("this user writes into a read-only folder (root): run as an ordinary user, as ctest does");
    Window w(program);
    // The Port Map window (modal): COM2 sent to a network address and OK;
    // shown again after the failed save with that choice, then Escape.
    int shown = 0;
    QString again;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* form = qobject_cast<TPortMapForm*>(QApplication::activeModalWidget());
      if (!form || !form->isVisible() || form->property("seen").toBool()) return;
      // Shown again at once after the failed save: that showing counts anew.
      form->setProperty("seen", true);
      if (shown == 0) QObject::connect(form, &QDialog::finished, form, [form] { form->setProperty("seen", false); });
      auto* com2 = form->findChild<QComboBox*>(QStringLiteral("CB_PortCOM2"));
      if (++shown == 1) {
        com2->addItem(QStringLiteral("tcp://127.0.0.1:4001"), QStringLiteral("tcp://127.0.0.1:4001"));
        com2->setCurrentIndex(com2->count() - 1);
        form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      } else {
        again = com2->currentText();
        form->reject();
      }
    });
    answer.start(10);
    w.Item(QStringLiteral("MI_PortMap"))->trigger();
    QCOMPARE(shown, 2);
    QCOMPARE(again, QStringLiteral("tcp://127.0.0.1:4001"));
    QCOMPARE(BoxLines(w.Op), QStringList{QString::fromStdString("Error: The port map could not be saved: " +
                                                               (data / "QELPorts.txt").string())});
    fs::permissions(data, fs::perms(0755));
    QVERIFY(!fs::exists(data / "QELPorts.txt"));
  }
};

QTEST_MAIN(ReadOnlyDataFolderWindowTests)
#include "ReadOnlyDataFolderWindowTests.moc"
