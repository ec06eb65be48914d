// Program entry: splash, the two windows, 1700 ms with the splash on screen,
// then the event loop until the main window closes.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HelpFormUnit.h"
#include "MainUnit.h"
#include "NamedSerialPort.h"
#include "ProgramVersion.h"
#include "QELLanguages.h"
#include "QtOperator.h"
#include "StartSplash.h"
#include "SystemClock.h"

namespace {

constexpr const char* kHelpText =
    "usage: vantoro [--help | --version]\n"
    "Opens the Vantoro window: edit a module's configuration, save it to a .qel file, download it to a\n"
    "module or upload it from one, and watch the module's live state. It needs a display (an X11 or\n"
    "Wayland desktop session); vantoro-cli does the same from a script without one.\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "Environment: VANTORO_COM1 .. VANTORO_COM21 lead a COM name to another device or a network address\n"
    "for this run (before the port map QELPorts.txt of the data folder).\n";

constexpr const char* kNoDisplayText =
    "vantoro: no display found, so the window cannot be shown (DISPLAY and WAYLAND_DISPLAY lead to no\n"
    "desktop this program can reach).\n"
    "Start it from a desktop session, or under a virtual display (xvfb-run vantoro). Without a display,\n"
    "vantoro-cli does the same work from the command line: see vantoro-cli --help.\n";

// What the window's toolkit says while it starts: kept until it is known
// whether a display was found. Without one the toolkit ends the program with a
// fatal message of its own ("Reinstalling the application may fix this
// problem"), which would mislead: the plain message above is shown instead,
// with exit status 1.
std::vector<std::string>* startupMessages = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplayText, stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (startupMessages) startupMessages->push_back(message.toStdString());
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef SIGXFSZ
  // A file-size limit fails the write (EFBIG) like a full disk: the save or
  // recording says so and keeps its file whole, instead of the signal ending
  // the window with the user's work.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelpText, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vantoro %.*s\n", static_cast<int>(qel::kProgramVersionText.size()), qel::kProgramVersionText.data());
      return 0;
    }
  }
  // High-DPI scaling is always on in Qt 6; pass fractional factors through so
  // the designed pixel layout scales evenly.
  QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  std::vector<std::string> held;
  startupMessages = &held;
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
  QApplication app(argc, argv);
  // A display was found: what the toolkit said meanwhile goes out as usual.
  qInstallMessageHandler(previous);
  startupMessages = nullptr;
  for (const std::string& line : held) qWarning("%s", line.c_str());
  QApplication::setApplicationName(QStringLiteral("Vantoro"));
  // The installed desktop entry, so that the desktop shows its icon for the window.
  QApplication::setDesktopFileName(QStringLiteral("example.vantoro.Vantoro"));
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  QApplication::setFont(font);  // menus and boxes in the window's font
  QApplication::setWindowIcon(qel::ProgramIcon());

  auto* splash = new qel::TStartSplashForm;
  splash->show();
  splash->repaint();
  QApplication::processEvents();

  qel::SharedState state;
  qel::QELLanguages texts;
  qel::QtOperator op(texts);
  qel::NamedSerialPort port;
  qel::SystemClock clock;
  qel::TMainForm mainForm(state, op, texts, port, clock);
  // The about box is created with the main window, hidden until Help asks.
  op.BindWindow(&mainForm, mainForm.findChild<QLabel*>(QStringLiteral("L_Info_Main")));

  QThread::msleep(1700);
  splash->close();
  delete splash;

  mainForm.show();
  return QApplication::exec();
}
