// What the window benchmarks share besides BenchSupport.h: a count of paint
// events and the run inside a QApplication (offscreen unless QT_QPA_PLATFORM
// names another platform).
#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>

#include "BenchSupport.h"

namespace qel::bench {

// Counts the paint events of the widgets it watches (or of every widget,
// installed on the application).
class PaintCounter : public QObject {
 public:
  long Paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(watched, event);
  }
};

inline int RunWindowBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RunBenchmarks(argc, argv);
}

}  // namespace qel::bench
