/*
 * Turns the simulator's command line into a SimOptions value, or into an error text and no value.
 * Small tables tie the words a user types to enum values and indices, and the name functions read
 * some of the same tables backwards. ParseSimOptions checks each value as it meets it and leaves
 * the rules between options until all arguments are read, so their order on the command line does
 * not matter for those rules.
 */
#include "SimOptions.h"

#include <array>
#include <algorithm>
#include <charconv>

namespace qel {

namespace {

// The position in this table is the LineMode value itself, used by both the parser and
// LineModeName, so reordering it changes what a stored number means.
constexpr std::array<const char*, 4> kLineModes = {"8E1", "8O1", "8N1", "8N2"};
struct NamedBlock {
  const char* Name;
  Block Kind;
};
// Words for --unkept. The usage text and its error-free spelling are kept by hand, so a new entry
// needs adding there too.
constexpr std::array<NamedBlock, 5> kUnkeptBlocks = {{{"outputs", Block::OutputParams},
                                                     {"set-points", Block::SetPair},
                                                     {"channels", Block::SensorChannelParams},
                                                     {"alarms", Block::AlarmBlockParams},
                                                     {"modbus", Block::ModbusParams}}};
// Options hold the index, not the rate: 19200 is stored as BaudIndex 1.
constexpr std::array<int, 3> kBauds = {9600, 19200, 38400};

struct NamedFault {
  const char* Name;
  FaultKind Kind;
};
// Read in both directions, by --fault from word to kind and by FaultName from kind to word.
constexpr std::array<NamedFault, 6> kFaults = {{{"no-reply", FaultKind::NoReply},
                                                {"bad-crc", FaultKind::BadCrc},
                                                {"exception", FaultKind::Exception},
                                                {"wrong-echo", FaultKind::WrongEcho},
                                                {"short", FaultKind::ShortReply},
                                                {"late", FaultKind::LateReply}}};

// The whole text must be one decimal number within low..high, both ends included. from_chars takes
// no leading blank or plus sign and reports empty or overflowing text as an error; comparing end
// with the end of the text refuses "12x", where it would stop after 12.
std::optional<long> Number(const std::string& text, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

// "2@11,4@12,1@13": model@address, each address once.
bool ParseBus(const std::string& text, std::vector<SimOptions::BusModule>& bus) {
  size_t start = 0;
  while (start <= text.size()) {
    // find gives npos for the last item, and min turns that into the text's length. In "2@11,4@12"
    // the commas come out as 4 and then 9, the next start is 10, and the loop ends.
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    // An empty item has no @ either, so empty text, a doubled comma and a trailing comma are all
    // refused; the <= in the loop lets the empty item after a trailing comma be seen.
    const size_t at = item.find('@');
    if (at == std::string::npos) return false;
    const auto model = Number(item.substr(0, at), 0, 0xFFFF);
    // Address 0 is left out because it is the one all modules answer at.
    const auto address = Number(item.substr(at + 1), 1, 247);
    if (!model || !address) return false;
    // Two modules may share a model but not an address, or both would answer the same request.
    for (const auto& m : bus)
      if (m.Address == *address) return false;
    bus.push_back({static_cast<uint16_t>(*model), static_cast<int>(*address)});
    start = comma + 1;
  }
  return !bus.empty();
}

}  // namespace

// Gives "8N1" for 2 and "?" for a negative number or one past the table.
std::string LineModeName(int lineMode) {
  return lineMode >= 0 && lineMode < static_cast<int>(kLineModes.size()) ? kLineModes[lineMode] : "?";
}

std::string FaultName(FaultKind kind) {
  for (const NamedFault& f : kFaults)
    if (f.Kind == kind) return f.Name;
  return "?";
}

// The word lists, ranges and defaults in this text are typed out, not built from the tables or
// from SimOptions, so a change there has to be repeated here.
std::string SimUsage() {
  return "usage: vantoro-sim [--model 1..4|N] [--revision R] [--address A] [--baud 9600|19200|38400]\n"
         "                   [--line 8E1|8O1|8N1|8N2] [--link PATH] [--restart-pause MS]\n"
         "                   [--tcp PORT | --modbus-tcp PORT [--listen ADDRESS]]\n"
         "                   [--unkept outputs|set-points|channels|alarms|modbus]\n"
         "                   [--fault no-reply|bad-crc|exception|wrong-echo|short|late [--fault-from N] [--fault-once]]\n"
         "                   [--bus MODEL@ADDRESS,MODEL@ADDRESS,...]\n"
         "Serves a simulated module on a pseudo-terminal until SIGINT or SIGTERM.\n"
         "--bus serves several modules on the one line instead (e.g. --bus 2@11,4@12,1@13), each answering\n"
         "at its own address and all of them at address 0, where their replies collide (a garbled frame).\n"
         "--tcp serves it over TCP instead (raw RTU frames, as a device server in raw mode), --modbus-tcp\n"
         "as a Modbus TCP gateway; PORT 0 takes a free port. Both listen on 127.0.0.1 unless --listen\n"
         "names another address: the protocols have no authentication, anyone who reaches the port\n"
         "can change the module.\n"
         "Defaults: model 1, revision 115, address 11, 19200 baud, 8E1, silent for 1500 ms after a restart.\n"
         "--fault spoils the answer to every request from the Nth the module hears (default 1; the\n"
         "connection search's own requests count too), or only the Nth with --fault-once.\n"
         "--unkept makes a module whose memory does not keep that kind of block: its writes are\n"
         "acknowledged, but the block keeps the values it held (a read-back then differs).\n";
}

// Stops at the first bad argument. An option given twice takes its last value, except for the two
// TCP options, which may appear only once between them.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args, std::string& error) {
  SimOptions options;
  bool faultOnce = false;
  std::optional<FaultKind> fault;
  int faultFrom = 1;
  bool faultFromGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      // Parsing goes on after a help request, so a later bad argument still gives an error.
      options.Help = true;
      continue;
    }
    if (name == "--fault-once") {
      faultOnce = true;
      continue;
    }
    // Names are checked before the value is looked for, so an unknown option at the very end is
    // reported as unknown and not as lacking a value.
    if (name != "--model" && name != "--revision" && name != "--address" && name != "--baud" && name != "--line" &&
        name != "--link" && name != "--fault" && name != "--fault-from" && name != "--restart-pause" &&
        name != "--tcp" && name != "--modbus-tcp" && name != "--listen" && name != "--bus" && name != "--unkept") {
      error = "unknown option " + name;
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return std::nullopt;
    }
    // Takes the next argument whatever it looks like: "--link --tcp" makes "--tcp" the path.
    const std::string& value = args[++i];
    bool ok = true;
    if (name == "--model") {
      const auto v = Number(value, 0, 0xFFFF);
      ok = v.has_value();
      if (ok) options.DeviceId = static_cast<uint16_t>(*v);
    } else if (name == "--revision") {
      const auto v = Number(value, 0, 0xFFFF);
      ok = v.has_value();
      if (ok) options.Revision = static_cast<uint16_t>(*v);
    } else if (name == "--address") {
      const auto v = Number(value, 1, 247);
      ok = v.has_value();
      if (ok) options.Address = static_cast<int>(*v);
    } else if (name == "--baud") {
      // The range here is only a coarse limit; the table lookup below decides, so 57600 passes
      // Number and is still refused.
      const auto v = Number(value, 0, 1000000);
      ok = false;
      for (size_t b = 0; b < kBauds.size(); ++b)
        if (v && *v == kBauds[b]) options.BaudIndex = static_cast<int>(b), ok = true;
    } else if (name == "--line") {
      ok = false;
      for (size_t m = 0; m < kLineModes.size(); ++m)
        if (value == kLineModes[m]) options.LineMode = static_cast<int>(m), ok = true;
    } else if (name == "--fault") {
      ok = false;
      for (const NamedFault& f : kFaults)
        if (value == f.Name) fault = f.Kind, ok = true;
    } else if (name == "--fault-from") {
      const auto v = Number(value, 1, 1000000);
      ok = v.has_value();
      if (ok) faultFrom = static_cast<int>(*v), faultFromGiven = true;
    } else if (name == "--restart-pause") {
      const auto v = Number(value, 0, 60000);
      ok = v.has_value();
      if (ok) options.RestartPauseMs = static_cast<int>(*v);
    } else if (name == "--tcp" || name == "--modbus-tcp") {
      const auto v = Number(value, 0, 65535);
      // A second --tcp or --modbus-tcp fails here even with a good port, since Serve is already
      // set.
      ok = v.has_value() && !options.Serve;
      if (ok) {
        options.Serve = name == "--tcp" ? NetServeMode::RawTcp : NetServeMode::ModbusTcp;
        options.TcpPort = static_cast<int>(*v);
      }
    } else if (name == "--unkept") {
      ok = false;
      for (const NamedBlock& b : kUnkeptBlocks)
        if (value == b.Name) options.Unkept = b.Kind, ok = true;
    } else if (name == "--bus") {
      // Clearing first makes a repeated --bus replace the earlier list, and keeps its addresses
      // from counting as duplicates.
      options.Bus.clear();
      ok = ParseBus(value, options.Bus);
    } else if (name == "--listen") {
      ok = !value.empty();
      options.ListenAddress = value;
    } else {
      ok = !value.empty();
      options.LinkPath = value;
    }
    if (!ok) {
      error = "bad value for " + name + ": " + value;
      return std::nullopt;
    }
  }
  // faultFromGiven is needed because faultFrom starts at 1, so its value cannot tell whether the
  // option was given.
  if (!fault && (faultOnce || faultFromGiven)) {
    error = "--fault-from and --fault-once need --fault";
    return std::nullopt;
  }
  if (options.Serve && !options.LinkPath.empty()) {
    error = "--link names a terminal; --tcp and --modbus-tcp serve none";
    return std::nullopt;
  }
  // "--fault late --fault-from 3" gives LateReply, FromNth and 3, spoiling the third answer and
  // those after it; adding --fault-once limits it to the third.
  if (fault) {
    FaultPlan plan;
    plan.Kind = *fault;
    plan.Repeat = faultOnce ? FaultRepeat::Once : FaultRepeat::FromNth;
    plan.Nth = faultFrom;
    options.Fault = plan;
  }
  return options;
}

}  // namespace qel
