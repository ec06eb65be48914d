// What the window benchmarks share besides BenchSupport.h: a count of paint
// events and the run inside a QApplication (offscreen unless QT_QPA_PLATFORM
// names another platform).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "MainUnit.h"

namespace qel::bench {

// Counts the paint events of the widgets it watches (or of every widget,
// installed on the application).
// With VANTORO_BENCH_PAINTS set, it also counts by widget (class and object
// name) and prints the most painted ones, with how much of each widget
// their paints covered, when it ends.
class PaintCounter : public QObject {
 public:
  long Paints = 0;
  PaintCounter() : byWidget(!qEnvironmentVariableIsEmpty("VANTORO_BENCH_PAINTS")) {}
  ~PaintCounter() override {
    if (!byWidget) return;
    std::vector<std::pair<long, std::string>> top;
    for (const auto& [name, n] : counts) top.emplace_back(n, name);
    std::sort(top.rbegin(), top.rend());
    std::fprintf(stderr, "paints by widget (%ld in all):\n", Paints);
    for (size_t i = 0; i < top.size() && i < 25; ++i)
      std::fprintf(stderr, "%8ld %s (%.0f %% of it each)\n", top[i].first, top[i].second.c_str(),
                   covered[top[i].second] / static_cast<double>(top[i].first));
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Paints;
      if (byWidget) {
        std::string name = watched->metaObject()->className();
        for (QObject* o = watched; o && name.size() < 160; o = o->parent())
          if (!o->objectName().isEmpty()) {
            name += " " + o->objectName().toStdString();
            break;
          }
        ++counts[name];
        // How much of the widget the paints cover, in per cent of its area.
        const auto* paint = static_cast<QPaintEvent*>(event);
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->width() * widget->height() > 0) {
          long long area = 0;
          for (const QRect& r : paint->region()) area += static_cast<long long>(r.width()) * r.height();
          covered[name] += 100.0 * static_cast<double>(area) / (widget->width() * widget->height());
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool byWidget;
  std::map<std::string, long> counts;
  std::map<std::string, double> covered;
};

// The window's event loop until its line has reported back every job (a
// scan runs on the line's thread; its cycles reach the window as events).
inline void AwaitLine(TMainForm& form) {
  QTimer beat;
  beat.start(50);
  while (!form.LineIdle()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
}

inline int RunWindowBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RunBenchmarks(argc, argv);
}

}  // namespace qel::bench
