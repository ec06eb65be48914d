// A data folder its user may not write to (mode 0555), as an ordinary user
// meets it: every choice the settings file keeps (the language, the COM port,
// the module address) holds for this run and the write-error box says it
// will not last; the settings file stays as it was. The test runs as an
// ordinary user (under root, ctest starts it as "nobody"): root writes into
// any folder whatever its mode.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

namespace fs = std::filesystem;

std::string TextOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
    fs::create_directories(data);
    const fs::path file = data / "QELDefaultCfg.txt";
    std::ofstream(file, std::ios::binary) << settings.toStdString();
    fs::permissions(data, fs::perms(0555));
    if (::access(data.c_str(), W_OK) == 0) {
      fs::permissions(data, fs::perms(0755));
      QSKIP("this user writes into a read-only folder (root): run as an ordinary user, as ctest does");
    }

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
};

QTEST_MAIN(ReadOnlyDataFolderWindowTests)
#include "ReadOnlyDataFolderWindowTests.moc"
