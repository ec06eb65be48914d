// Several simulated modules on one RS-485 line: every request reaches each
// module that listens with the line's settings; each answers at its own
// address, and all of them at slave address 0, as real modules do. When two
// or more answer one request their drivers fight on the line: the program
// hears one garbled frame (the replies' bytes run together, its CRC broken)
// as long as the longest reply.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "SimulatedModule.h"

namespace qel {

class ModuleBus {
 public:
  ModuleBus() = default;
  explicit ModuleBus(SimulatedModule& module) { modules_.push_back(&module); }
  explicit ModuleBus(std::vector<SimulatedModule*> modules) : modules_(std::move(modules)) {}
  ModuleBus(const ModuleBus& other) : modules_(other.modules_) {}
  ModuleBus& operator=(const ModuleBus&) = delete;

  // The request handed to every module that hears it (`hears` is asked with
  // each module's own line settings); nothing when none answers.
  std::optional<ModuleReply> Handle(const std::vector<uint8_t>& request, int64_t nowMs,
                                    const std::function<bool(const LineSettings&)>& hears);

  const std::vector<SimulatedModule*>& Modules() const { return modules_; }
  // Requests that two or more modules answered at once (safe from another thread).
  int Collisions() const { return collisions_.load(); }

 private:
  std::vector<SimulatedModule*> modules_;
  std::atomic<int> collisions_{0};
};

}  // namespace qel
