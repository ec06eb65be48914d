// The window while its line works on a thread of its own: a modal dialog
// does not pause a scan, Stop on a silent line answers within one
// exchange, and a window that goes while scanning leaves no thread behind.
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

// The simulated module's line, which goes silent on request: then every
// request is lost and every read waits its whole time-out, in real time and
// on the line's clock alike (the link's deadlines are the clock's).
class SilenceablePort : public SerialPort {
 public:
  SilenceablePort(SerialPort& inner, VirtualClock& clock) : inner(inner), clock(clock) {}
  std::atomic<bool> Silent{false};

  bool Open(const std::string& name, const LineSettings& s) override { return inner.Open(name, s); }
  void SetTimeoutMs(int ms) override {
    timeoutMs = ms;
    inner.SetTimeoutMs(ms);
  }
  void Purge() override { inner.Purge(); }
  int Write(const uint8_t* b, size_t n) override { return Silent ? static_cast<int>(n) : inner.Write(b, n); }
  int Read(uint8_t* b, size_t n) override {
    if (!Silent) return inner.Read(b, n);
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    clock.Advance(timeoutMs);
    return 0;
  }
  void Close() override { inner.Close(); }
  bool IsOpen() const override { return inner.IsOpen(); }

 private:
  SerialPort& inner;
  VirtualClock& clock;
  std::atomic<int> timeoutMs{350};
};

// A window on the simulated module through that line; the line and the
// module outlive the window.
struct LineFixture {
  QTemporaryDir ProgramDir;
  VirtualClock Clock;
  SimulatedModule Module;
  SimulatedLine Line{Module, Clock};
  SilenceablePort Port{Line, Clock};
  SharedState State;
  QELLanguages Texts;
  RecordingOperator Op;
  std::unique_ptr<TMainForm> Form;

  LineFixture() {
    Op.AttachTexts(&Texts);
    Form = std::make_unique<TMainForm>(State, Op, Texts, Port, Clock);
    Form->SetProgramFile(std::filesystem::path(ProgramDir.path().toStdString()) / "vantoro");
    Form->show();
    // Model 1, the editor taken as in step with the module, the Watch page in front.
    Form->findChild<QAction*>(QStringLiteral("MI_HVRA1TP"))->trigger();
    State.ConfigNotSynchronised = false;
    auto* tabs = Form->findChild<QTabWidget*>(QStringLiteral("PC_MTabs"));
    tabs->setCurrentWidget(Form->findChild<QWidget*>(QStringLiteral("TS_HVRWatch")));
  }
  void ClickToggle() {
    QTest::mouseClick(Form->findChild<QLabel*>(QStringLiteral("TP_HVRWatchScanButton")), Qt::LeftButton);
  }
  // Lets the window work until `done`, at most `boundMs`.
  static bool Until(const std::function<bool()>& done, int boundMs = 20000) {
    return QTest::qWaitFor(done, boundMs);
  }
};

// The line threads of this process, by the name the runner gives them.
int LineThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    QFile comm(QString::fromStdString((task.path() / "comm").string()));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "vantoro-line") ++count;
  }
  return count;
}

}  // namespace

class LineWindowTests : public QObject {
  Q_OBJECT

 private slots:
  // The scan goes on behind a file dialog: the module keeps receiving
  // requests while the dialog's own event loop runs, and the Watch page
  // takes every cycle.
  void scanKeepsItsPaceWithAModalDialogOpen() {
    LineFixture f;
    f.Module.SetTemperature(1, 100.0);
    size_t requests = 0;  // read inside the cycle's hand-off, the line waiting
    int cycles = 0;
    f.Op.OnEvents = [&](int n) {
      requests = f.Module.RequestLog().size();
      cycles = n;
    };
    f.ClickToggle();
    QVERIFY(f.Until([&] { return cycles >= 3; }));

    QFileDialog dialog(f.Form.get(), QStringLiteral("Save As"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    size_t requestsAtOpen = 0;
    int cyclesAtOpen = 0;
    size_t requestsAtClose = 0;
    int cyclesAtClose = 0;
    QString countShown;
    QTimer::singleShot(0, &dialog, [&] {
      requestsAtOpen = requests;
      cyclesAtOpen = cycles;
    });
    QTimer::singleShot(500, &dialog, [&] {
      requestsAtClose = requests;
      cyclesAtClose = cycles;
      countShown = f.Form->findChild<QLabel*>(QStringLiteral("L_HVRA_ScanCount"))->text();
      dialog.reject();
    });
    dialog.exec();
    f.ClickToggle();
    QVERIFY(AwaitLine(*f.Form));

    // Two requests a cycle (channel 1, the status words), each counted by
    // the module; half a second of the dialog holds many cycles.
    QVERIFY2(cyclesAtClose - cyclesAtOpen >= 10, qPrintable(QString::number(cyclesAtClose - cyclesAtOpen)));
    QVERIFY(requestsAtClose - requestsAtOpen >= 2 * size_t(cyclesAtClose - cyclesAtOpen));
    QCOMPARE(countShown, QStringLiteral("Scan Count: %1").arg(cyclesAtClose));
    QCOMPARE(BoxLines(f.Op), QStringList{});
    QVERIFY(!f.Line.IsOpen());
  }

  // The module goes silent; Stop is clicked while an exchange waits for its
  // reply. The scan ends when that exchange's time-out has run out, not later.
  void stopDuringASilentScanReturnsWithinOneExchange() {
    LineFixture f;
    auto* errors = f.Form->findChild<QLabel*>(QStringLiteral("L_HVRA_CommErrCount"));
    f.ClickToggle();
    QVERIFY(f.Until([&] { return f.Op.EventCalls >= 2; }));
    f.Port.Silent = true;
    QVERIFY(f.Until([&] { return errors->text() == QStringLiteral("Comm. Error Count: 1"); }));

    const auto asked = std::chrono::steady_clock::now();
    f.ClickToggle();
    QVERIFY(AwaitLine(*f.Form, 5000));
    const auto took = std::chrono::steady_clock::now() - asked;
    // One exchange: the 350 ms read time-out and the pacing gaps (on the
    // virtual clock here), and room for a loaded machine.
    QVERIFY2(took < std::chrono::milliseconds(350 + 400),
             qPrintable(QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
    QVERIFY(!f.Form->Scan().Running());
    QVERIFY(!f.Line.IsOpen());
    // The window answered throughout: the click was taken at once.
    QCOMPARE(f.Form->findChild<QLabel*>(QStringLiteral("TP_HVRWatchScanButton"))->text(), QStringLiteral("Scan"));
  }

  // The window goes (the program's exit) while a scan runs: its line's
  // thread is joined and the port released before the window is gone.
  void exitDuringAScanLeavesNoThread() {
    QCOMPARE(LineThreads(), 0);
    auto f = std::make_unique<LineFixture>();
    int cycles = 0;
    f->Op.OnEvents = [&](int n) { cycles = n; };
    f->ClickToggle();
    QVERIFY(LineFixture::Until([&] { return cycles >= 3; }));
    QVERIFY(!f->Form->LineIdle());
    QVERIFY(f->Line.IsOpen());
    QCOMPARE(LineThreads(), 1);
    f->Form.reset();
    QVERIFY(!f->Line.IsOpen());
    QCOMPARE(LineThreads(), 0);
  }
};

QTEST_MAIN(LineWindowTests)
#include "LineWindowTests.moc"
