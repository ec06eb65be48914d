// How long the window keeps an event waiting while it scans: a thread of
// the benchmark posts an event to the window every 10 ms, stamped with the
// time it was posted, and the window notes how long it waited when it ran.
// The window scans in real time through its real line:
//
// window-answer-ms-live-*: a module on a pseudo-terminal (a child process)
//   whose readings change every cycle (measurement noise), two channels;
// window-answer-ms-silent-*: the same module once it has stopped answering
//   (the child stopped), each exchange waiting for its whole time-out;
// window-answer-ms-network-*: a network line (tcp://) to a loopback server
//   that accepts the connection and never answers: the scan's connection
//   search probes it until it gives up.
//
// Each prints the 99th percentile and the worst wait, in milliseconds.
// VANTORO_BENCH_ANSWER_SECONDS sets the time of each case (default 8).
// VANTORO_BENCH_SCREENSHOTS names a folder: a further live case
// (window-answer-ms-live-dialog-*) then opens a file dialog over the scanning
// Watch page and takes two pictures of the screen three seconds apart
// (watch-dialog-1.png, watch-dialog-2.png).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QScreen>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchModuleProcess.h"
#include "BenchWindow.h"
#include "MainUnit.h"
#include "NamedSerialPort.h"
#include "QELLanguages.h"
#include "SystemClock.h"

namespace {

using namespace qel;
using Steady = std::chrono::steady_clock;

double CaseSeconds() {
  const char* text = std::getenv("VANTORO_BENCH_ANSWER_SECONDS");
  const double s = text ? std::atof(text) : 8.0;
  return s > 0 ? s : 8.0;
}

// Times the benchmark itself keeps the window's thread busy (taking a
// picture of the screen), kept on that thread.
using Spans = std::vector<std::pair<Steady::time_point, Steady::time_point>>;

// Posts a stamped event to `receiver` every 10 ms from a thread of its own;
// the waits are kept on the window's thread, but for those that met one of
// the benchmark's own `spans`.
class Pinger {
 public:
  Pinger(QObject& receiver, const Spans& spans) : receiver(receiver) {
    thread = std::thread([this, &spans] {
      while (!stop) {
        const Steady::time_point posted = Steady::now();
        QMetaObject::invokeMethod(
            &this->receiver,
            [this, posted, &spans] {
              const Steady::time_point ran = Steady::now();
              for (const auto& [from, to] : spans)
                if (posted < to && from < ran) return;
              Waits.push_back(std::chrono::duration<double, std::milli>(ran - posted).count());
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~Pinger() {
    stop = true;
    thread.join();
  }
  std::vector<double> Waits;  // the window's thread

 private:
  QObject& receiver;
  std::atomic<bool> stop{false};
  std::thread thread;
};

struct Answer {
  double P99 = 0, Worst = 0;
  size_t Count = 0;
  int Cycles = 0;  // scan cycles the window took while pinged
};

Answer Summarise(std::vector<double> waits) {
  Answer a;
  if (waits.empty()) return a;
  std::sort(waits.begin(), waits.end());
  a.Count = waits.size();
  a.Worst = waits.back();
  a.P99 = waits[std::min(waits.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(waits.size())))];
  return a;
}

// The window on COM1 mapped to `device`, model 2 in step with the module,
// the Watch page in front; scanning for `seconds` while pinged, then stopped.
// `midway` runs once after the first third (the module going silent).
// `pictures`: the screen is taken behind a file dialog (the live case).
Answer ScanWhilePinged(const std::string& device, double seconds, const std::function<void()>& midway,
                       bool pictures = false) {
  SharedState state;
  QELLanguages texts;
  bench::HookOperator op;
  int cycles = 0;  // the window's thread: each cycle's hand-off runs there
  op.OnEvents = [&cycles] { ++cycles; };
  NamedSerialPort port;
  SystemClock clock;
  QTemporaryDir folder;
  TMainForm form(state, op, texts, port, clock);
  form.show();
  form.findChild<QAction*>(QStringLiteral("MI_HVRA2T"))->trigger();
  state.ConfigNotSynchronised = false;  // as after a download
  QFile map(QDir(folder.path()).filePath(QStringLiteral("QELPorts.txt")));
  if (map.open(QIODevice::WriteOnly))
    map.write(QStringLiteral("COM%1=%2\n").arg(state.ComPortNumber).arg(QString::fromStdString(device)).toUtf8());
  map.close();
  state.DataFolder = folder.path().toStdString();
  form.findChild<QTabWidget*>(QStringLiteral("PC_MTabs"))
      ->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TS_HVRWatch")));
  QCoreApplication::processEvents();

  form.TP_HVRWatchScanButtonClick();
  // Pictures of the screen with a file dialog open over the scanning window.
  QFileDialog dialog(&form, QStringLiteral("Save As"));
  std::vector<std::thread> savers;
  Spans grabs;
  const char* shots = pictures ? std::getenv("VANTORO_BENCH_SCREENSHOTS") : nullptr;
  if (shots) {
    const QString folder = QString::fromLocal8Bit(shots);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(520, 360);
    // The screen is grabbed on the window's thread (a span not counted as
    // the window's wait); the picture is encoded and written on a thread of
    // its own, which owns the image.
    const auto shoot = [&form, &savers, &grabs, folder](const char* name) {
      QScreen* screen = form.screen();
      if (!screen) return;
      const Steady::time_point from = Steady::now();
      QImage image = screen->grabWindow(0).toImage();
      grabs.emplace_back(from, Steady::now());
      savers.emplace_back([image = std::move(image), path = QDir(folder).filePath(QString::fromLatin1(name))] {
        image.save(path);
      });
    };
    QTimer::singleShot(1500, &form, [&dialog, &form] {
      dialog.move(form.geometry().right() - dialog.width() - 20, form.geometry().top() + 60);
      dialog.exec();  // modal, with its own event loop, as the window's file dialogs are
    });
    QTimer::singleShot(2500, &form, [shoot] { shoot("watch-dialog-1.png"); });
    QTimer::singleShot(5500, &form, [shoot] { shoot("watch-dialog-2.png"); });
    QTimer::singleShot(6000, &dialog, [&dialog] { dialog.reject(); });
  }
  Answer answer;
  {
    Pinger pinger(form, grabs);
    const Steady::time_point start = Steady::now();
    bool midwayDone = false;
    QTimer beat;
    beat.start(20);
    while (std::chrono::duration<double>(Steady::now() - start).count() < seconds) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (!midwayDone && std::chrono::duration<double>(Steady::now() - start).count() > seconds / 3) {
        midwayDone = true;
        if (midway) {
          midway();
          pinger.Waits.clear();  // from here on: the silent line
        }
      }
    }
    answer = Summarise(pinger.Waits);
    answer.Cycles = cycles;
  }
  // Stop (a scan still running takes the click between two cycles).
  if (!form.LineIdle()) form.TP_HVRWatchScanButtonClick();
  bench::AwaitLine(form);
  for (std::thread& saver : savers) saver.join();
  return answer;
}

// A loopback server that accepts connections and never answers; its port.
class MuteServer {
 public:
  MuteServer() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    Port = ntohs(a.sin_port);
    thread = std::thread([this] {
      while (!stop) {
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) break;
        std::lock_guard lock(mutex);
        accepted.push_back(c);  // held open, never read from or written to
      }
    });
  }
  ~MuteServer() {
    stop = true;
    shutdown(fd, SHUT_RDWR);
    close(fd);
    if (thread.joinable()) thread.join();
    for (int c : accepted) close(c);
  }
  int Port = 0;

 private:
  int fd = -1;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<int> accepted;
  std::thread thread;
};

void Print(const char* name, const Answer& a) {
  std::printf("window-answer-ms-%s-p99: %.3f\n", name, a.P99);
  std::printf("window-answer-ms-%s-worst: %.3f\n", name, a.Worst);
  std::fprintf(stderr, "window-answer-ms-%s: %zu events, %d scan cycles\n", name, a.Count, a.Cycles);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::fprintf(stderr, "window-answer-ms: platform %s\n", qPrintable(QApplication::platformName()));
  const double seconds = CaseSeconds();

  {
    bench::ModuleProcess module;
    if (module.Path().empty()) {
      std::fprintf(stderr, "window-answer-ms: no simulated module on a pseudo-terminal\n");
      return 0;
    }
    Print("live", ScanWhilePinged(module.Path(), seconds, nullptr));
    // The pictures in a pass of their own: the dialog's own work on the
    // window's thread (reading the folder, its icons) is no wait on the line.
    if (std::getenv("VANTORO_BENCH_SCREENSHOTS"))
      Print("live-dialog", ScanWhilePinged(module.Path(), seconds, nullptr, true));
    // The same module going silent a third of the way in; only the silent
    // part is counted.
    Print("silent", ScanWhilePinged(module.Path(), seconds * 1.5, [&module] { module.Silence(); }));
  }

  MuteServer mute;
  if (mute.Port == 0) {
    std::fprintf(stderr, "window-answer-ms: no loopback server\n");
    return 0;
  }
  Print("network", ScanWhilePinged("tcp://127.0.0.1:" + std::to_string(mute.Port), seconds, nullptr));
  std::fflush(stdout);
  return 0;
}
