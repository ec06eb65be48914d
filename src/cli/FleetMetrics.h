// watch --metrics HOST:PORT: the fleet's live values in the Prometheus text
// exposition format at http://HOST:PORT/metrics. The endpoint has no
// authentication; it listens on 127.0.0.1 unless a HOST is given.
//
// Threads: the HTTP server answers on threads of its own; Take is called on
// the command's thread only, and the metric objects it sets are made for
// being read while they are set.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FleetWatch.h"

namespace qel::cli {

class FleetMetrics {
 public:
  // Listens on `hostPort` ("HOST:PORT", ":PORT" or "PORT"; the host
  // defaults to 127.0.0.1); nothing, with `error` set, when that fails or
  // this build has no Prometheus support.
  static std::unique_ptr<FleetMetrics> Serve(const std::string& hostPort, std::string& error);
  virtual ~FleetMetrics() = default;
  // One cycle of `target`: a good one sets its values; a failed one sets up
  // to 0 and removes its temperatures, set values and outputs (no stale value).
  virtual void Take(const FleetTarget& target, const FleetCycle& cycle) = 0;
  // Where it listens: "127.0.0.1:9100".
  virtual std::string ListeningOn() const = 0;
};

// "HOST:PORT", ":PORT", "PORT" as host and port; nothing when malformed.
std::optional<std::pair<std::string, int>> ParseListenAddress(const std::string& text);

}  // namespace qel::cli
