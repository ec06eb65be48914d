// The traffic log on the Messages page. A watch scan left running overnight
// writes a dozen lines per cycle, so the memo keeps only the newest lines:
// the oldest blocks go as new ones arrive past the limit, which keeps both
// the memory and the cost of an append flat however long the scan runs.
// Lines are collected and go into the memo together, in one edit, when the
// window next processes its events (once per scan cycle) or when the memo is
// read or cleared.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "Ports.h"

class QPlainTextEdit;

namespace qel {

class TrafficLogView : public TrafficLogSink {
 public:
  static constexpr int kMaxLogLines = 100000;

  explicit TrafficLogView(QPlainTextEdit* memo);
  void AppendLine(const std::string& line) override;
  // Puts the collected lines into the memo now.
  void Flush();
  // Empties the memo, dropping collected lines too.
  void Clear();

 private:
  QPointer<QPlainTextEdit> memo;
  QStringList pending;
  QObject flushContext;  // a scheduled flush goes with this view
};

}  // namespace qel
