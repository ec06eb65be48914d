#include "TrafficLogView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

namespace qel {

TrafficLogView::TrafficLogView(QPlainTextEdit* memo) : memo(memo) {
  if (!memo) return;
  memo->setMaximumBlockCount(kMaxLogLines);
  memo->setUndoRedoEnabled(false);  // a log is never undone; no history to grow
}

void TrafficLogView::AppendLine(const std::string& line) {
  if (!memo) return;
  if (pending.isEmpty()) QTimer::singleShot(0, &flushContext, [this] { Flush(); });
  pending << QString::fromStdString(line);
  // A search or a transfer between two event cycles never holds more than
  // the memo would keep anyway.
  if (pending.size() >= kMaxLogLines) Flush();
}

void TrafficLogView::Flush() {
  if (!memo || pending.isEmpty()) return;
  // Follow the end while the user looks at it; leave the view alone when
  // they scrolled back to read.
  QScrollBar* bar = memo->verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  QTextCursor cursor(memo->document());
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  if (!memo->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(pending.join(QChar::ParagraphSeparator));
  cursor.endEditBlock();
  pending.clear();
  if (atEnd) bar->setValue(bar->maximum());
}

void TrafficLogView::Clear() {
  pending.clear();
  if (memo) memo->clear();
}

}  // namespace qel
