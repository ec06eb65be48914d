// Data Transfer > Select Port > Module Address... on the real window: the
// module's own address on a shared line, as the user names it, reaches the
// line (nothing is then sent to slave address 0), shows in the item's
// caption, is refused while the line works and is kept in the settings file.
#include <QTabWidget>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>

#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

namespace fs = std::filesystem;

const QString kPrompt = QStringLiteral(
    "Input: Module Address / The module's own address on a shared RS-485 line, 1 to 247 (empty: none, the module "
    "is searched at address 0):");

QString Caption(const Window& w) { return WithoutAccessKey(w.Item(QStringLiteral("MI_ModuleAddress"))->text()); }

// The item chosen and `answer` typed (nothing: Cancel).
void Choose(Window& w, std::optional<std::string> answer) {
  w.Op.InputAnswers = {std::move(answer)};
  w.Item(QStringLiteral("MI_ModuleAddress"))->trigger();
}

std::string SettingsText(const Window& w) {
  std::ifstream in(fs::path(w.State.DataFolder) / "QELDefaultCfg.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

class ModuleAddressWindowTests : public QObject {
  Q_OBJECT

 private slots:
  // A model-2 module at address 12: named through the menu, Check Device
  // Type and Revision finds that module, and every request on the line went
  // to address 12, none to address 0.
  void namedAddressReachesTheLine() {
    Window w;
    w.Module = SimulatedModule(2, 115);
    w.Module.SetAddress(12);
    QCOMPARE(Caption(w), QStringLiteral("Module Address..."));

    Choose(w, "12");
    QCOMPARE(BoxLines(w.Op), QStringList{kPrompt});
    QCOMPARE(w.Op.InputDefaults, std::vector<std::string>{""});  // none offered: no address yet
    QCOMPARE(w.State.Link.GivenAddress, 12);
    QCOMPARE(Caption(w), QStringLiteral("Module Address: 12..."));

    w.Op.Boxes.clear();
    w.Item(QStringLiteral("MI_Device_ID_Rev"))->trigger();
    QVERIFY(AwaitLine(w.Form));
    QCOMPARE(BoxLines(w.Op),
             QStringList{QStringLiteral("Information: VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP  -  V1.1 Rev : E")});
    QVERIFY(!w.Module.RequestLog().empty());
    for (const LoggedRequest& r : w.Module.RequestLog()) QCOMPARE(int(r.Address), 12);
    QCOMPARE(w.State.Link.GivenAddress, 12);

    // The box offers the address it holds.
    Choose(w, std::nullopt);
    QCOMPARE(w.Op.InputDefaults.back(), std::string("12"));
  }

  // What the user types, from no address or from address 12.
  void entries_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("error");  // empty: none
    auto invalid = [](const QString& typed) {
      return QStringLiteral("Error: \"%1\" is no module address: give a number from 1 to 247, or nothing to search "
                            "at address 0.")
          .arg(typed);
    };
    QTest::newRow("1") << 0 << false << "1" << 1 << "";
    QTest::newRow("247") << 0 << false << "247" << 247 << "";
    QTest::newRow("spaces around") << 0 << false << " 30 " << 30 << "";
    QTest::newRow("another address") << 12 << false << "13" << 13 << "";
    QTest::newRow("empty: none") << 12 << false << "" << 0 << "";
    QTest::newRow("only spaces: none") << 12 << false << "  " << 0 << "";
    QTest::newRow("Cancel") << 12 << true << "" << 12 << "";
    QTest::newRow("0") << 12 << false << "0" << 12 << invalid("0");
    QTest::newRow("248") << 12 << false << "248" << 12 << invalid("248");
    QTest::newRow("1000") << 0 << false << "1000" << 0 << invalid("1000");
    QTest::newRow("text") << 12 << false << "twelve" << 12 << invalid("twelve");
    QTest::newRow("sign") << 0 << false << "+5" << 0 << invalid("+5");
    QTest::newRow("negative") << 12 << false << "-12" << 12 << invalid("-12");
    QTest::newRow("decimal") << 0 << false << "1.5" << 0 << invalid("1.5");
  }
  void entries() {
    QFETCH(int, start);
    QFETCH(bool, cancel);
    QFETCH(QString, typed);
    QFETCH(int, address);
    QFETCH(QString, error);
    Window w;
    if (start != 0) Choose(w, std::to_string(start));
    const std::string before = SettingsText(w);
    w.Op.Boxes.clear();

    Choose(w, cancel ? std::nullopt : std::optional<std::string>(typed.toStdString()));
    QStringList boxes{kPrompt};
    if (!error.isEmpty()) boxes << error;
    QCOMPARE(BoxLines(w.Op), boxes);
    QCOMPARE(w.State.Link.GivenAddress, address);
    QCOMPARE(Caption(w), address == 0 ? QStringLiteral("Module Address...")
                                      : QStringLiteral("Module Address: %1...").arg(address));
    // A refused or cancelled entry leaves the settings file as it was.
    if (cancel || !error.isEmpty()) QCOMPARE(SettingsText(w), before);
  }

  // While a scan runs the line holds the port: the item is refused as a
  // device command is, no box asks for an address and the address stays.
  void refusedWhileTheLineWorks() {
    Window w;
    w.Module = SimulatedModule(1, 115);
    w.NewModel(1);
    w.State.ConfigNotSynchronised = false;
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVRWatch")));
    auto* scanButton = w.Get<QLabel>(QStringLiteral("TP_HVRWatchScanButton"));
    QStringList seen;
    w.Op.OnEvents = [&](int n) {
      if (n != 1) return;
      Choose(w, "12");  // scripted, and never asked
      seen = BoxLines(w.Op);
      QTest::mouseClick(scanButton, Qt::LeftButton);
    };
    QTest::mouseClick(scanButton, Qt::LeftButton);
    QVERIFY(AwaitLine(w.Form));
    w.Op.OnEvents = nullptr;
    QCOMPARE(seen, QStringList{QStringLiteral("Error: COM Port is already being used now...")});
    QCOMPARE(w.State.Link.GivenAddress, 0);
    QCOMPARE(w.Op.InputDefaults.size(), size_t{0});

    // Once the scan has ended the item works again.
    w.Op.Boxes.clear();
    Choose(w, "12");
    QCOMPARE(BoxLines(w.Op), QStringList{kPrompt});
    QCOMPARE(w.State.Link.GivenAddress, 12);
  }

  // The address is kept in the settings file beside the port and read at
  // the next start (and by Clear); taking it away takes its line away.
  void keptAcrossRuns() {
    QTemporaryDir programDir;
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    {
      Window w(program);
      w.Item(QStringLiteral("MI_COM3"))->trigger();
      Choose(w, "12");
      QCOMPARE(SettingsText(w), std::string("TR\r\nCOM3\r\n@12\r\n"));
      // A fresh workspace (Clear) keeps the port and the address.
      w.NewModel(1);
      w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
      QCOMPARE(w.State.Link.GivenAddress, 12);
      QCOMPARE(Caption(w), QStringLiteral("Module Address: 12..."));
    }
    {
      Window w(program);
      QCOMPARE(w.State.Link.GivenAddress, 12);
      QCOMPARE(w.State.ComPortNumber, 3);
      QCOMPARE(Caption(w), QStringLiteral("Module Address: 12..."));
      Choose(w, "");
      QCOMPARE(SettingsText(w), std::string("TR\r\nCOM3\r\n"));
    }
    Window w(program);
    QCOMPARE(w.State.Link.GivenAddress, 0);
    QCOMPARE(Caption(w), QStringLiteral("Module Address..."));
  }
};

QTEST_MAIN(ModuleAddressWindowTests)
#include "ModuleAddressWindowTests.moc"
