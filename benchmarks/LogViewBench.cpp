// Two ways to show the traffic log's ring, compared on a full log: the
// Messages view (a scroll area painting the lines in sight) and a list view
// with uniform item sizes over a model of the same ring. Each is shown at the
// memo's size and font, filled with 100,000 lines, then fed a scan's worth of
// lines per cycle (nine: three exchanges), following the end, with the
// window's event processing (layout and painting) after each cycle.
//
// logview-scrollarea-us-per-cycle, logview-listview-us-per-cycle: process CPU
//   time per cycle.
// logview-scrollarea-fill-mb, logview-listview-fill-mb: resident memory the
//   full log added.
#include <benchmark/benchmark.h>

#include <QAbstractListModel>
#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <functional>
#include <memory>
#include <string>

#include "BenchWindow.h"
#include "TrafficLogRing.h"
#include "TrafficLogView.h"

namespace {

using namespace qel;

constexpr int kLines = 100000;
constexpr int kCycles = 3000;

// The ring as a list model: the oldest row leaves as a new one arrives.
class RingModel : public QAbstractListModel {
 public:
  TrafficLogRing Ring{kLines};
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(Ring.Size()) - skip;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const std::string_view line = Ring.Line(static_cast<size_t>(index.row() + skip));
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  }
  void Append(const std::string& line) {
    const int size = static_cast<int>(Ring.Size());
    if (Ring.Size() == Ring.MaxLines()) {
      // The oldest row leaves first (hidden until the ring drops it), then the new one comes.
      beginRemoveRows({}, 0, 0);
      skip = 1;
      endRemoveRows();
      beginInsertRows({}, size - 1, size - 1);
      Ring.Append(line);
      skip = 0;
      endInsertRows();
      return;
    }
    beginInsertRows({}, size, size);
    Ring.Append(line);
    endInsertRows();
  }

 private:
  int skip = 0;
};

std::string LineOf(int n) {
  switch (n % 3) {
    case 0: return std::to_string(n / 3 + 1) + ":";
    case 1: return "Tx > 0B 04 00 00 00 08 F1 62 ";
    default: return "Rx < 0B 04 10 00 00 00 " + std::to_string(10 + n % 90) + " 00 64 00 00 00 64 00 00 00 00 00 00 5A 1C ";
  }
}

struct Result {
  double UsPerCycle = 0;
  double FillMb = 0;
};

Result Run(QWidget& view, const std::function<void(const std::string&)>& append) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(15);
  view.setFont(font);
  view.resize(985, 578);
  view.show();
  QCoreApplication::processEvents();
  const double before = bench::ResidentMb();
  int n = 0;
  for (; n < kLines; ++n) append(LineOf(n));
  QCoreApplication::processEvents();
  Result r;
  r.FillMb = bench::ResidentMb() - before;
  const double cpu = bench::ProcessCpuSeconds();
  for (int c = 0; c < kCycles; ++c) {
    for (int i = 0; i < 9; ++i) append(LineOf(n++));
    QCoreApplication::processEvents();
  }
  r.UsPerCycle = (bench::ProcessCpuSeconds() - cpu) * 1e6 / kCycles;
  return r;
}

void LogViews(benchmark::State& st) {
  for (auto _ : st) {
    Result scrollArea, listView;
    {
      TrafficLogView view;
      scrollArea = Run(view, [&](const std::string& line) { view.AppendLine(line); });
    }
    {
      RingModel model;
      QListView view;
      view.setUniformItemSizes(true);
      view.setModel(&model);
      view.setSelectionMode(QAbstractItemView::ExtendedSelection);
      view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      listView = Run(view, [&](const std::string& line) {
        QScrollBar* bar = view.verticalScrollBar();
        const bool atEnd = bar->value() == bar->maximum();
        model.Append(line);
        if (atEnd) view.scrollToBottom();
      });
    }
    st.counters["logview-scrollarea-us-per-cycle"] = scrollArea.UsPerCycle;
    st.counters["logview-listview-us-per-cycle"] = listView.UsPerCycle;
    st.counters["logview-scrollarea-fill-mb"] = scrollArea.FillMb;
    st.counters["logview-listview-fill-mb"] = listView.FillMb;
  }
}
BENCHMARK(LogViews)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qel::bench::RunWindowBenchmarks(argc, argv); }
