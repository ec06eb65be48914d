// The wander of a real sensor's last digits on the reported temperatures.
#include <cstdint>

#include "SimulatedModule.h"

namespace qel {

double SimulatedModule::MeasurementNoise(int channel) const {
  if (noiseAmplitudeC_ == 0 || channel < 1 || channel > static_cast<int>(noise_.size())) return 0;
  NoiseState& n = noise_[static_cast<size_t>(channel - 1)];
  if (n.AtMs != nowMs_) {  // all registers of one request see one reading
    n.AtMs = nowMs_;
    ++n.Step;
    // A fixed mix of channel and step: the same requests give the same readings.
    uint64_t x = (static_cast<uint64_t>(channel) << 32 | n.Step) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    const double share = 0.5 + 0.5 * static_cast<double>(x >> 11) / static_cast<double>(1ull << 53);
    n.Value = (n.Step % 2 ? share : -share) * noiseAmplitudeC_;
  }
  return n.Value;
}

}  // namespace qel
