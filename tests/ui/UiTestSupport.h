// Shared by the window tests: the stand-ins' records as text lines, and a
// fresh window on fresh state.
#pragma once

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/RecordingOperator.h"
#include "../support/ScriptedDialogs.h"
#include "AppSettings.h"
#include "MainUnit.h"
#include "QELLanguages.h"
#include "QEL_Declarations.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "TrafficLogView.h"
#include "VirtualClock.h"

namespace qel::test {

// Lines kept by the stand-ins (boxes, status captions, dialogs), for
// comparing with QStringLists.
inline QStringList QLines(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}
inline QStringList BoxLines(const RecordingOperator& op) { return QLines(op.Lines()); }
inline QStringList StatusLines(const RecordingOperator& op) { return QLines(op.StatusTexts); }

// The data folder beside a program in `programDir` (not yet made).
inline QString DataFolderOf(const QTemporaryDir& programDir) {
  return QDir(programDir.path()).filePath(QString::fromUtf8(kDataFolderName.data(), kDataFolderName.size()));
}
// Makes `folder` if need be and writes its port map: COM1 is `device`.
inline bool MapCom1(const QString& folder, const std::string& device) {
  QFile map(QDir(folder).filePath(QStringLiteral("QELPorts.txt")));
  if (!QDir().mkpath(folder) || !map.open(QIODevice::WriteOnly)) return false;
  return map.write(QByteArray("COM1=") + QByteArray::fromStdString(device) + "\n") > 0;
}

// Device work runs on the window's line (its own thread): lets the window
// take the line's hand-offs until the line has reported back every job
// posted to it, at most `boundMs`. Called inside a hand-off (a scan
// cycle's event processing) it returns at once: the line is waiting for
// that hand-off to end.
inline bool AwaitLine(TMainForm& form, int boundMs = 60000) {
  if (form.LineParked() && !form.LineIdle()) return true;
  QDeadlineTimer deadline(boundMs);
  QTimer beat;  // wakes the wait below now and then, to look at the deadline
  beat.start(50);
  while (!form.LineIdle()) {
    if (deadline.hasExpired()) {
      qWarning("the line did not become idle within %d ms", boundMs);
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QCoreApplication::processEvents();  // the traffic log's last lines
  return true;
}

// Clicks Scan, lets `cycles` scan cycles run and clicks it again; channel 1's
// temperature as the Watch tab showed it at each cycle.
inline QStringList ScanChannel1(TMainForm& form, RecordingOperator& op, int cycles) {
  auto* scanButton = form.findChild<QLabel*>(QStringLiteral("TP_HVRWatchScanButton"));
  QStringList temperatures;
  op.OnEvents = [&](int n) {
    temperatures << form.findChild<QLabel*>(QStringLiteral("L_HVRA_WatchMeasTempTitleCh1"))->text();
    if (n == cycles) QTest::mouseClick(scanButton, Qt::LeftButton);
  };
  QTest::mouseClick(scanButton, Qt::LeftButton);
  AwaitLine(form);
  op.OnEvents = nullptr;
  return temperatures;
}

// A main window shown offscreen (which runs its first activation), its
// serial port joined to a simulated module (model 1 unless a test changes it)
// on a virtual clock. Its program file lies in a scratch folder, so the data
// folder and the settings file are the test's own; a second window may share
// another's program file.
struct Window {
  QTemporaryDir ProgramDir;
  VirtualClock Clock;
  SimulatedModule Module;
  SimulatedLine Line{Module, Clock};
  SharedState State;
  QELLanguages Texts;
  RecordingOperator Op;
  TMainForm Form{State, Op, Texts, Line, Clock};

  explicit Window(const std::filesystem::path& programFile = {}) {
    Op.AttachTexts(&Texts);
    Form.SetProgramFile(programFile.empty() ? ProgramPath() : programFile);
    Form.show();
  }
  // A window created but never shown: the form as its file designs it,
  // before the first activation.
  struct Unshown {};
  explicit Window(Unshown) {
    Op.AttachTexts(&Texts);
    Form.SetProgramFile(ProgramPath());
  }

  std::filesystem::path ProgramPath() const {
    return std::filesystem::path(ProgramDir.path().toStdString()) / "vantoro";
  }

  template <typename W>
  W* Get(const QString& name) const {
    W* w = Form.findChild<W*>(name);
    if (!w) qWarning("no control named %s", qPrintable(name));
    return w;
  }
  QAction* Item(const QString& name) const {
    if (auto* menu = Form.findChild<QMenu*>(name)) return menu->menuAction();
    return Get<QAction>(name);
  }
  // File > New > model (models 3 and 4 are hidden in the menu; their items
  // still carry the command).
  void NewModel(int position) { Item(QString::fromUtf8(ModelAt(position)->MenuItemName))->trigger(); }
};

inline const RegisterImage& Image(const Window& w) { return w.State.Record.Image; }

}  // namespace qel::test
