// The traffic log on the Messages page. A watch scan left running overnight
// writes several lines per cycle, so the memo keeps only the newest lines:
// the oldest block goes as each new one arrives past the limit, which keeps
// both the memory and the cost of an append flat however long the scan runs.
#pragma once

#include <QPointer>

#include "Ports.h"

class QPlainTextEdit;

namespace qel {

class TrafficLogView : public TrafficLogSink {
 public:
  static constexpr int kMaxLogLines = 100000;

  explicit TrafficLogView(QPlainTextEdit* memo);
  void AppendLine(const std::string& line) override;

 private:
  QPointer<QPlainTextEdit> memo;
};

}  // namespace qel
