#include "TrafficLogView.h"

#include <QPlainTextEdit>

namespace qel {

TrafficLogView::TrafficLogView(QPlainTextEdit* memo) : memo(memo) {
  if (memo) memo->setMaximumBlockCount(kMaxLogLines);
}

void TrafficLogView::AppendLine(const std::string& line) {
  if (memo) memo->appendPlainText(QString::fromStdString(line));
}

}  // namespace qel
