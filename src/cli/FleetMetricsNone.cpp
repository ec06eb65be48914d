// A build without prometheus-cpp: --metrics is refused.
#include "FleetMetrics.h"

namespace qel::cli {

std::unique_ptr<FleetMetrics> FleetMetrics::Serve(const std::string&, std::string& error) {
  error = "--metrics is not available in this build (it needs prometheus-cpp)";
  return nullptr;
}

}  // namespace qel::cli
