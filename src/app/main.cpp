// Program entry: splash, the two windows, 1700 ms with the splash on screen,
// then the event loop until the main window closes.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QThread>

#include "HelpFormUnit.h"
#include "MainUnit.h"
#include "NamedSerialPort.h"
#include "QELLanguages.h"
#include "QtOperator.h"
#include "StartSplash.h"
#include "SystemClock.h"

int main(int argc, char* argv[]) {
  // High-DPI scaling is always on in Qt 6; pass fractional factors through so
  // the designed pixel layout scales evenly.
  QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
  QApplication app(argc, argv);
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
