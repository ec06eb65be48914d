// The traffic log's stand-in: keeps every line, in order.
#pragma once

#include <string>
#include <vector>

#include "model/Ports.h"

namespace qel::test {

class LogLines : public TrafficLogSink {
 public:
  std::vector<std::string> Lines;
  void AppendLine(const std::string& line) override { Lines.push_back(line); }
};

}  // namespace qel::test
