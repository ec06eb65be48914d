// Data Transfer > Select Port > Port Map... on the real window, in both
// languages: the devices of a /dev-like tree of the test's own are offered,
// what the user picks is written to QELPorts.txt and the Select Port menu then
// shows the device beside each COM name, greyed where it is absent.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "PortMapForm.h"
#include "TrafficLogView.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

namespace fs = std::filesystem;

const fs::path kTurkishCatalogue = fs::path(VANTORO_SOURCE_DIR) / "translations" / "vantoro.tr.po";
const std::string kById = "serial/by-id/usb-FTDI_FT232R_USB_UART_A1234-if00-port0";

std::string TextOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `handle` each time a Port Map window comes up (the window is modal:
// the test acts from the event loop it runs).
class PortMapHandler {
 public:
  explicit PortMapHandler(std::function<void(TPortMapForm*)> handle) : handle_(std::move(handle)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* form = qobject_cast<TPortMapForm*>(QApplication::activeModalWidget());
      if (!form || !form->isVisible()) {
        handled_ = false;
        return;
      }
      if (handled_) return;
      handled_ = true;
      // Shown again at once after a failed save: the next showing counts anew.
      if (watched_ != form) QObject::connect(form, &QDialog::finished, &timer_, [this] { handled_ = false; });
      watched_ = form;
      ++Shown;
      handle_(form);
      // A failed check returns early: the window must not stay up.
      if (QTest::currentTestFailed()) form->reject();
    });
    timer_.start(10);
  }
  int Shown = 0;

 private:
  std::function<void(TPortMapForm*)> handle_;
  QTimer timer_;
  bool handled_ = false;
  TPortMapForm* watched_ = nullptr;
};

QComboBox* Choice(TPortMapForm* form, int n) { return form->findChild<QComboBox*>(QStringLiteral("CB_PortCOM%1").arg(n)); }

void Grab(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("VANTORO_SCREENSHOTS");
  if (!folder.isEmpty()) widget->grab().save(folder + QStringLiteral("/") + name + QStringLiteral(".png"));
}

}  // namespace

class PortMapWindowTests : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { qunsetenv("VANTORO_COM1"); qunsetenv("VANTORO_COM2"); }

  // A port map that is there but not used: told once in the traffic log,
  // however often the workspace is re-initialised, and above the choices of
  // the Port Map window.
  void refusedPortMapIsToldOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("over its size limit") << "oversized" << EFBIG;
    QTest::newRow("a FIFO") << "fifo" << ENXIO;
    QTest::newRow("a link to a device") << "device" << ENXIO;
  }
  void refusedPortMapIsToldOnce() {
    QFETCH(QString, kind);
    QFETCH(int, code);
    QTemporaryDir programDir;
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    const fs::path data = program.parent_path() / "QELDataFiles";
    const fs::path map = data / "QELPorts.txt";
    fs::create_directories(data);
    if (kind == "fifo") QCOMPARE(::mkfifo(map.c_str(), 0600), 0);
    if (kind == "device") fs::create_symlink("/dev/null", map);
    if (kind == "oversized") std::ofstream(map) << "COM1=/dev/ttyS7\n" << std::string(70000, '#');
    const QString said = QString::fromStdString("The port map " + map.string() + " is not used (error code = " +
                                                std::to_string(code) +
                                                "): the COM ports open their built-in devices.");
    Window w(program);
    const auto toldInLog = [&] { return w.Form.LogMemoRef->toPlainText().count(QStringLiteral("---> ") + said); };
    QCOMPARE(toldInLog(), 1);
    w.NewModel(1);
    w.Item(QStringLiteral("MI_ClearEntry"))->trigger();
    QCOMPARE(toldInLog(), 1);

    PortMapHandler handler([&](TPortMapForm* form) {
      auto* refused = form->findChild<QLabel*>(QStringLiteral("L_PortMapRefused"));
      QVERIFY(refused);
      QVERIFY(refused->isVisible());
      QCOMPARE(refused->text(), said);
      form->reject();
    });
    w.Item(QStringLiteral("MI_PortMap"))->trigger();
    QCOMPARE(handler.Shown, 1);
    QCOMPARE(toldInLog(), 1);
    QVERIFY(BoxLines(w.Op).isEmpty());
  }

  // Port Map > Save when the port map is a link to nothing yet: the link
  // stays and the file it names is made with the choice.
  void savesThroughALinkToNothingYet() {
    QTemporaryDir devDir;
    const fs::path dev = devDir.path().toStdString();
    std::ofstream(dev / "ttyUSB0") << "";
    QTemporaryDir programDir;
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    const fs::path data = program.parent_path() / "QELDataFiles";
    const fs::path real = program.parent_path() / "real" / "ports.txt";
    fs::create_directories(data);
    fs::create_directories(real.parent_path());
    fs::create_symlink("../real/ports.txt", data / "QELPorts.txt");
    Window w(program);
    w.Form.SetDeviceRoot(dev);
    PortMapHandler handler([&](TPortMapForm* form) {
      QComboBox* com1 = Choice(form, 1);
      com1->setCurrentIndex(com1->findText(QString::fromStdString((dev / "ttyUSB0").string())));
      QTest::mouseClick(form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    w.Item(QStringLiteral("MI_PortMap"))->trigger();
    QCOMPARE(handler.Shown, 1);
    QVERIFY(BoxLines(w.Op).isEmpty());
    QVERIFY2(fs::is_symlink(data / "QELPorts.txt"), "the link was replaced");
    QCOMPARE(TextOf(real), "COM1=" + (dev / "ttyUSB0").string() + "\n");
    for (const auto& entry : fs::directory_iterator(real.parent_path())) QCOMPARE(entry.path(), real);
  }

  void chosenDevicesReachTheFileAndTheMenu_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("answer");  // "ok", "escape" or "unwritable"
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("item");
    QTest::newRow("English, OK") << "EN" << "ok" << "Port Map"
                                 << "Choose the device each COM port opens. Serial devices found: 4" << "Port Map...";
    QTest::newRow("Turkish, OK") << "TR" << "ok" << QStringLiteral("Port Eşlemesi")
                                 << QStringLiteral("Her COM portunun açacağı cihazı seçin. Bulunan seri cihazlar: 4")
                                 << QStringLiteral("Port Eşlemesi...");
    QTest::newRow("English, Escape keeps the map") << "EN" << "escape" << "Port Map"
                                                  << "Choose the device each COM port opens. Serial devices found: 4"
                                                  << "Port Map...";
    QTest::newRow("English, unwritable map") << "EN" << "unwritable" << "Port Map"
                                            << "Choose the device each COM port opens. Serial devices found: 4"
                                            << "Port Map...";
  }

  void chosenDevicesReachTheFileAndTheMenu() {
    QFETCH(QString, language);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, found);
    QFETCH(QString, item);

    QTemporaryDir devDir;
    const fs::path dev = devDir.path().toStdString();
    fs::create_directories(dev / "serial" / "by-id");
    for (const char* node : {"ttyUSB0", "ttyACM0", "ttyS0"}) std::ofstream(dev / node) << "";
    fs::create_symlink("../../ttyUSB0", dev / kById);
    const std::string byId = (dev / kById).string();
    const std::string absent = (dev / "ttyUSB5").string();

    // The program folder holds the Turkish catalogue and a settings file in the
    // row's language; the port map already sends COM2 to an unplugged adapter.
    QTemporaryDir programDir;
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    fs::copy_file(kTurkishCatalogue, program.parent_path() / "vantoro.tr.po");
    const fs::path data = program.parent_path() / "QELDataFiles";
    fs::create_directories(data);
    std::ofstream(data / "QELDefaultCfg.txt") << language.toStdString() << "\r\nCOM1\r\n";
    const std::string before = "COM2=" + absent + "\n";
    if (answer == "unwritable")
      fs::create_directory(data / "QELPorts.txt");
    else
      std::ofstream(data / "QELPorts.txt") << before;

    Window w(program);
    w.Form.SetDeviceRoot(dev);
    QCOMPARE(WithoutAccessKey(w.Item(QStringLiteral("MI_PortMap"))->text()), item);

    PortMapHandler handler([&](TPortMapForm* form) {
      QCOMPARE(form->windowTitle(), title);
      QCOMPARE(form->findChild<QLabel*>(QStringLiteral("L_PortMapDevices"))->text(), found);
      QComboBox* com1 = Choice(form, 1);
      QStringList offered;
      for (int i = 0; i < com1->count(); ++i) offered << com1->itemText(i);
      const QString builtIn = language == "TR" ? QStringLiteral("Yerleşik: ") : QStringLiteral("Built-in: ");
      QCOMPARE(offered, QStringList({builtIn + "/dev/ttyUSB0", QString::fromStdString(byId + "  \u2192  " + (dev / "ttyUSB0").string()),
                                     QString::fromStdString((dev / "ttyUSB0").string()),
                                     QString::fromStdString((dev / "ttyACM0").string()),
                                     QString::fromStdString((dev / "ttyS0").string())}));
      if (answer != "unwritable") {
        const QString absentMark = language == "TR" ? QStringLiteral(" (yok)") : QStringLiteral(" (absent)");
        QCOMPARE(Choice(form, 2)->currentText(), QString::fromStdString(absent) + absentMark);
      }
      com1->setCurrentIndex(1);
      Choice(form, 20)->setCurrentIndex(3);
      Grab(form, QStringLiteral("portmap-") + language);
      if (answer == "escape" || (answer == "unwritable" && handler.Shown > 1))
        QTest::keyClick(form, Qt::Key_Escape);
      else
        QTest::mouseClick(form->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    w.Item(QStringLiteral("MI_PortMap"))->trigger();

    // The menu as the user opens it.
    auto* menu = w.Get<QMenu>(QStringLiteral("MI_SelectPort"));
    menu->popup(w.Form.mapToGlobal(QPoint(20, 20)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    Grab(menu, QStringLiteral("selectport-") + language);
    const auto shown = [&](int n) {
      QAction* a = w.Item(QStringLiteral("MI_COM%1").arg(n));
      return WithoutAccessKey(a->text()) + (a->isEnabled() ? "" : " [grey]");
    };
    if (answer == "ok") {
      QCOMPARE(handler.Shown, 1);
      QCOMPARE(TextOf(data / "QELPorts.txt"), "COM1=" + byId + "\nCOM2=" + absent + "\nCOM20=" + (dev / "ttyACM0").string() + "\n");
      QCOMPARE(shown(1), QString::fromStdString("COM1\t" + byId));
      QCOMPARE(shown(2), QString::fromStdString("COM2\t" + absent + " [grey]"));
      QCOMPARE(shown(20), QString::fromStdString("COM20\t" + (dev / "ttyACM0").string()));
      QVERIFY(BoxLines(w.Op).isEmpty());
    } else if (answer == "escape") {
      QCOMPARE(TextOf(data / "QELPorts.txt"), before);
      QCOMPARE(shown(2), QString::fromStdString("COM2\t" + absent + " [grey]"));
      QVERIFY(shown(1).startsWith("COM1\t/dev/ttyUSB0"));
      QVERIFY(BoxLines(w.Op).isEmpty());
    } else {
      // The failure is told and the window comes back with the choices.
      QCOMPARE(handler.Shown, 2);
      QCOMPARE(BoxLines(w.Op), QStringList{QString::fromStdString("Error: The port map could not be saved: " +
                                                              (data / "QELPorts.txt").string())});
      QVERIFY(fs::is_directory(data / "QELPorts.txt"));
    }
    QVERIFY(shown(3).startsWith("COM3\t/dev/ttyUSB2"));
    menu->hide();
  }

  // "(absent)" marks an entry that names nothing that can be opened, and
  // nothing else: a hand-written terminal outside /dev (a simulator's), a
  // link to one and a network address are offered plain; a path that does
  // not exist, and a built-in device that is not plugged in, are marked.
  // The Select Port menu greys the same ports.
  void absentMarksOnlyWhatCannotBeOpened_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("entry");  // the port map line's device; empty: none (built-in)
    QTest::addColumn<QString>("shown");  // <pty>, <link>, <dev> stand for the test's own places
    QTest::addColumn<bool>("absent");
    const QString tcp = QStringLiteral("tcp://127.0.0.1:4001");
    for (const char* lang : {"EN", "TR"}) {
      const QString language = QString::fromLatin1(lang);
      const QString mark = language == "TR" ? QStringLiteral(" (yok)") : QStringLiteral(" (absent)");
      const QString builtIn = language == "TR" ? QStringLiteral("Yerleşik: ") : QStringLiteral("Built-in: ");
      const auto row = [&](const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(language + QStringLiteral(", ") + QLatin1String(name)));
      };
      row("a terminal outside /dev") << language << 1 << "<pty>" << "<pty>" << false;
      row("a link to a terminal") << language << 2 << "<link>" << "<link>" << false;
      row("a raw TCP address") << language << 3 << tcp << tcp << false;
      row("an RFC 2217 address") << language << 4 << "rfc2217://[::1]:4002" << "rfc2217://[::1]:4002" << false;
      row("a path that does not exist") << language << 20 << "<dev>/ttyUSB5" << "<dev>/ttyUSB5" + mark << true;
      row("built-in, plugged in") << language << 1 << "" << builtIn + "/dev/ttyUSB0" << false;
      row("built-in, not plugged in") << language << 2 << "" << builtIn + "/dev/ttyUSB1" + mark << true;
      row("built-in CDC-ACM, plugged in") << language << 20 << "" << builtIn + "/dev/ttyACM0" << false;
    }
  }
  void absentMarksOnlyWhatCannotBeOpened() {
    QFETCH(QString, language);
    QFETCH(int, port);
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    QFETCH(bool, absent);
    if (absent && entry.isEmpty() && fs::exists("/dev/ttyUSB1")) QSKIP("this machine has an adapter at /dev/ttyUSB1");

    // A /dev of the test's own: the adapter of COM1 and the CDC-ACM device of COM20 plugged in.
    QTemporaryDir devDir;
    const fs::path dev = devDir.path().toStdString();
    for (const char* node : {"ttyUSB0", "ttyACM0"}) std::ofstream(dev / node) << "";
    // A terminal of the test's own, as a simulator makes one, and a link to it.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    const std::string pty = ptsname(master);
    QTemporaryDir linkDir;
    const fs::path link = fs::path(linkDir.path().toStdString()) / "vantoro-com2";
    fs::create_symlink(pty, link);
    const auto place = [&](QString text) {
      return text.replace(QStringLiteral("<pty>"), QString::fromStdString(pty))
          .replace(QStringLiteral("<link>"), QString::fromStdString(link.string()))
          .replace(QStringLiteral("<dev>"), QString::fromStdString(dev.string()));
    };

    QTemporaryDir programDir;
    const fs::path program = fs::path(programDir.path().toStdString()) / "vantoro";
    fs::copy_file(kTurkishCatalogue, program.parent_path() / "vantoro.tr.po");
    const fs::path data = program.parent_path() / "QELDataFiles";
    fs::create_directories(data);
    std::ofstream(data / "QELDefaultCfg.txt") << language.toStdString() << "\r\nCOM1\r\n";
    if (!entry.isEmpty()) std::ofstream(data / "QELPorts.txt") << "COM" << port << "=" << place(entry).toStdString() << "\n";

    Window w(program);
    w.Form.SetDeviceRoot(dev);
    QString offered;
    PortMapHandler handler([&](TPortMapForm* form) {
      offered = Choice(form, port)->currentText();
      QTest::keyClick(form, Qt::Key_Escape);
    });
    w.Item(QStringLiteral("MI_PortMap"))->trigger();
    ::close(master);
    QCOMPARE(handler.Shown, 1);
    QCOMPARE(offered, place(shown));
    QCOMPARE(w.Item(QStringLiteral("MI_COM%1").arg(port))->isEnabled(), !absent);
  }
};

QTEST_MAIN(PortMapWindowTests)
#include "PortMapWindowTests.moc"
