// The fleet's metrics through prometheus-cpp (its civetweb-based HTTP
// exposer), as Debian packages it (prometheus-cpp-dev).
#include <prometheus/counter.h>
#include <prometheus/exposer.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include <map>

#include "FleetMetrics.h"

namespace qel::cli {

namespace {

using prometheus::Counter;
using prometheus::Family;
using prometheus::Gauge;
using prometheus::Labels;

// Keeps one Series per target, made on its first cycle and updated by each later Take. The
// families own the gauges and counters; a Series only points to them, so every pointer must be
// dropped or replaced once Remove has destroyed its metric.
class PrometheusMetrics : public FleetMetrics {
 public:
  PrometheusMetrics(const std::string& bind)
      : exposer_(bind, 2),  // two server threads: scrapes are rare and small
        registry_(std::make_shared<prometheus::Registry>()),
        temperature_(MakeGauge("vantoro_temperature_celsius", "Measured temperature of the channel")),
        set_(MakeGauge("vantoro_set_value_celsius", "Set value the channel works to now")),
        control_(MakeGauge("vantoro_control_output_on", "Control output of the channel (1 on, 0 off)")),
        output_(MakeGauge("vantoro_output_on", "Relay or SSR output of the module (1 on, 0 off)")),
        up_(MakeGauge("vantoro_up", "1 when the module's last read cycle succeeded, else 0")),
        cycles_(prometheus::BuildCounter().Name("vantoro_cycles_total").Help("Read cycles of the module").Register(*registry_)),
        failed_(prometheus::BuildCounter()
                    .Name("vantoro_failed_cycles_total")
                    .Help("Failed read cycles of the module")
                    .Register(*registry_)),
        lastGood_(MakeGauge("vantoro_last_good_cycle_timestamp_seconds", "When the module's last good read cycle ended")) {
    // The exposer holds the registry only weakly; the registry_ member is what keeps it alive for
    // scrapes.
    exposer_.RegisterCollectable(registry_);
  }

  void Take(const FleetTarget& target, const FleetCycle& cycle) override {
    Series& s = series_[cycle.Target];
    const std::string model = std::to_string(cycle.DeviceId);
    // DeviceId 0 means the model is not known. A module first seen with 0 is labelled "0" and
    // moves to new series once a cycle brings, say, 5; a later 0 leaves the "5" in place.
    if (!s.Up || (cycle.DeviceId != 0 && s.Model != model)) {
      // First seen, or now known as another model: its series under the new labels.
      Drop(s, true);
      s.Model = cycle.DeviceId != 0 ? model : (s.Model.empty() ? "0" : s.Model);
      s.Base = {{"module", target.Name}, {"port", target.PortText}, {"address", std::to_string(target.Address)}, {"model", s.Model}};
      s.Up = &up_.Add(s.Base);
      s.Cycles = &cycles_.Add(s.Base);
      s.Failed = &failed_.Add(s.Base);
      s.LastGood = &lastGood_.Add(s.Base);
      // The new counters start at zero, so the seen counts must as well: if the line already
      // stands at 12 cycles, the step below adds all 12.
      s.CyclesSeen = s.FailedSeen = 0;
    }
    // The counters follow the line's own counts.
    if (cycle.Cycles > s.CyclesSeen) s.Cycles->Increment(static_cast<double>(cycle.Cycles - s.CyclesSeen));
    // Only the growth is added: a count going from 3 to 5 adds 2. A lower count adds nothing and
    // becomes the new base, since a counter may not fall.
    if (cycle.Failed > s.FailedSeen) s.Failed->Increment(static_cast<double>(cycle.Failed - s.FailedSeen));
    s.CyclesSeen = cycle.Cycles;
    s.FailedSeen = cycle.Failed;
    // Comes after the counters, so a failed cycle is still counted. LastGood is left alone and
    // keeps the time of the last success.
    if (!cycle.Ok) {
      s.Up->Set(0);
      Drop(s, false);
      return;
    }
    s.Up->Set(1);
    // Prometheus timestamps are in seconds: 1500 ms is set as 1.5.
    s.LastGood->Set(static_cast<double>(cycle.TimeMs) / 1000.0);
    for (const FleetChannel& c : cycle.Channels) {
      Labels labels = s.Base;
      labels["channel"] = std::to_string(c.Channel);
      ChannelSeries& cs = s.Channels[c.Channel];
      // A channel without a measurement (a sensor fault) shows none.
      if (c.Measuring) {
        if (!cs.Temperature) cs.Temperature = &temperature_.Add(labels);
        cs.Temperature->Set(c.TemperatureC);
      } else if (cs.Temperature) {
        // Removed instead of set to some value, so a scrape shows no temperature at all. The null
        // pointer makes the next measurement add a fresh gauge.
        temperature_.Remove(cs.Temperature);
        cs.Temperature = nullptr;
      }
      if (!cs.Set) cs.Set = &set_.Add(labels);
      cs.Set->Set(c.SetC);
      if (!cs.Control) cs.Control = &control_.Add(labels);
      cs.Control->Set(c.ControlOutput ? 1 : 0);
    }
    for (const FleetOutput& o : cycle.Outputs) {
      // A reference into the map: an output seen for the first time gets a null slot, and the
      // assignment to g below fills it.
      Gauge*& g = s.Outputs[o.Name];
      if (!g) {
        Labels labels = s.Base;
        labels["output"] = o.Name;
        g = &output_.Add(labels);
      }
      g->Set(o.On ? 1 : 0);
    }
  }

  // Asks the exposer for the port really bound, so a request for port 0 reports the one the system
  // picked.
  std::string ListeningOn() const override { return host_ + ":" + std::to_string(exposer_.GetListeningPorts().at(0)); }
  void SetHost(std::string host) { host_ = std::move(host); }

 private:
  struct ChannelSeries {
    Gauge* Temperature = nullptr;
    Gauge* Set = nullptr;
    Gauge* Control = nullptr;
  };
  struct Series {
    std::string Model;
    Labels Base;
    // Also tells whether the module's own series exist: null makes the next Take create them.
    Gauge* Up = nullptr;
    Counter* Cycles = nullptr;
    Counter* Failed = nullptr;
    Gauge* LastGood = nullptr;
    // The line's counts at the last Take, from which the next increments are worked out.
    uint64_t CyclesSeen = 0;
    uint64_t FailedSeen = 0;
    std::map<int, ChannelSeries> Channels;
    std::map<std::string, Gauge*> Outputs;
  };

  // Called from the constructor's initialisers, so registry_ must stay declared above the
  // families: members are initialised in order of declaration.
  Family<Gauge>& MakeGauge(const char* name, const char* help) {
    return prometheus::BuildGauge().Name(name).Help(help).Register(*registry_);
  }

  // The live values go (a module that does not answer has none); with
  // `all`, its module series as well.
  void Drop(Series& s, bool all) {
    for (auto& [channel, cs] : s.Channels) {
      if (cs.Temperature) temperature_.Remove(cs.Temperature);
      if (cs.Set) set_.Remove(cs.Set);
      if (cs.Control) control_.Remove(cs.Control);
    }
    // The pointers are dead after the removals; clearing the map makes the next good cycle add new
    // gauges.
    s.Channels.clear();
    for (auto& [name, g] : s.Outputs) output_.Remove(g);
    s.Outputs.clear();
    if (!all) return;
    if (s.Up) up_.Remove(s.Up);
    if (s.Cycles) cycles_.Remove(s.Cycles);
    if (s.Failed) failed_.Remove(s.Failed);
    if (s.LastGood) lastGood_.Remove(s.LastGood);
    // Clearing Up is enough to mark the series as gone, because Take assigns all four pointers
    // again before it uses any of them.
    s.Up = nullptr;
  }

  prometheus::Exposer exposer_;
  std::shared_ptr<prometheus::Registry> registry_;
  Family<Gauge>& temperature_;
  Family<Gauge>& set_;
  Family<Gauge>& control_;
  Family<Gauge>& output_;
  Family<Gauge>& up_;
  Family<Counter>& cycles_;
  Family<Counter>& failed_;
  Family<Gauge>& lastGood_;
  std::map<size_t, Series> series_;
  std::string host_;
};

}  // namespace

std::unique_ptr<FleetMetrics> FleetMetrics::Serve(const std::string& hostPort, std::string& error) {
  const auto where = ParseListenAddress(hostPort);
  if (!where) {
    error = "--metrics takes HOST:PORT, :PORT or PORT, not " + hostPort;
    return nullptr;
  }
  const bool v6 = where->first.find(':') != std::string::npos;
  // ParseListenAddress took the brackets off; an IPv6 host needs them back before ":port" is
  // appended.
  const std::string host = v6 ? "[" + where->first + "]" : where->first;
  // The exposer starts listening in its constructor and throws if it cannot, for instance on a
  // port in use; the exception becomes the error text here.
  try {
    auto metrics = std::make_unique<PrometheusMetrics>(host + ":" + std::to_string(where->second));
    metrics->SetHost(host);
    return metrics;
  } catch (const std::exception& e) {
    error = "cannot listen on " + host + ":" + std::to_string(where->second) + " for --metrics (" + e.what() + ")";
    return nullptr;
  }
}

}  // namespace qel::cli
