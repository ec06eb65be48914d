// The window the in-process window benchmarks drive: a two-channel module on
// a simulated line and the virtual clock, the model chosen and in step with
// the module as after a download, shown with its Watch page in front.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QTabWidget>

#include "BenchSupport.h"
#include "MainUnit.h"
#include "QELLanguages.h"
#include "SimulatedLine.h"
#include "SimulatedModule.h"
#include "VirtualClock.h"

namespace qel::bench {

struct SimulatedWindow {
  // `noisy`: channel 1 at 60 °C with the module's measurement noise, so the
  // readings change every cycle as a real sensor's do.
  explicit SimulatedWindow(bool noisy) : module(2, 115) {
    if (noisy) {
      module.SetTemperature(1, 60.0);
      module.SetMeasurementNoise(1.0);
    }
    form.show();
    form.findChild<QAction*>(QStringLiteral("MI_HVRA2T"))->trigger();
    state.ConfigNotSynchronised = false;  // as after a download
    form.findChild<QTabWidget*>(QStringLiteral("PC_MTabs"))
        ->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TS_HVRWatch")));
    QCoreApplication::processEvents();
  }

  VirtualClock clock;
  SimulatedModule module;
  SimulatedLine line{module, clock};
  SharedState state;
  QELLanguages texts;
  HookOperator op;
  TMainForm form{state, op, texts, line, clock};
};

}  // namespace qel::bench
