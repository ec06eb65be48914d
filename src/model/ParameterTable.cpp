/*
 * Translates between the raw 16-bit words of a configuration record and named parameters with
 * readable texts. A static table of kinds says where each word lies and how it is encoded, and
 * ParametersOf expands it for one device model into entries that point back into the table.
 * ParameterWord fetches an entry's raw word; ParameterText and ParameterWordFromText then switch
 * on the encoding in opposite directions. A word without a valid text travels as "? (n)", a form
 * the parser reads back. Comparison, acceptance checks and the window's texts build on these
 * functions.
 */
#include "ParameterTable.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "NumberText.h"

namespace qel {

// In this and the other item lists the position is the stored word, so reordering changes the
// meaning of existing records: word 1 is COOL.
const std::array<std::string_view, 2> FunctionItems = {"HEAT", "COOL"};
// Parsing compares these texts exactly, so "5.0" is found as word 2 while "5" is refused.
const std::array<std::string_view, 6> OvershootItems = {"OFF", "10.0", "5.0", "3.0", "1.0", "0.2"};
const std::array<std::string_view, 10> AlarmTypeItems = {
    "Absolute",      "Relative",       "Band",       "Band inhibit",   "minus Absolute",
    "minus Relative", "minus Band",    "minus Band inhibit", "Sensor Err. ON", "Sensor Err. FLS"};

namespace {

// The array takes its size from kSensorTypeCount: a name too many does not compile, but a name too
// few leaves an empty item at the end.
constexpr std::array<std::string_view, kSensorTypeCount> kSensorTypeItems = {
    "T/C J", "T/C K", "T/C T", "T/C S", "T/C R", "Pt100", "Pt100.0", "T/C J.0", "T/C K.0", "T/C T.0"};
// The baud-rate list offers the first three rates only.
const std::span<const std::string_view> kBaudItems(BaudRateTexts.data(), kOfferedBaudCount);

constexpr std::string_view kDegrees = "\u00b0C";

using G = ParameterGroup;
using E = ValueEncoding;
using B = Block;

// Row order within a group is listing order, not word order: SET_2_InputSelect is word 12 of its
// block yet stands between the two set points. The number after the block is the word's offset in
// that block. InputList rows leave their items empty because ItemsOf takes them from the device
// model. Parameters keep pointers to these rows, which static storage keeps valid.
const ParameterKind kKinds[] = {
    {"DeviceAddressSetting", G::Modbus, B::ModbusParams, 0, E::Integer, Txt::l_modbusdeviceadrtitlecaption, "", {}},
    {"BaudRateIndex", G::Modbus, B::ModbusParams, 1, E::List, Txt::cb_baudratetitlecaption, "", kBaudItems},
    {"StopBitParityIndex", G::Modbus, B::ModbusParams, 2, E::List, Txt::l_stopbitparitytitlecaption, "",
     LineModeTexts},
    {"ResponseDelay", G::Modbus, B::ModbusParams, 3, E::Integer, Txt::l_responsedelaytitlecaption, "milliseconds", {}},

    {"SET_1", G::Channel, B::SetPair, 0, E::Temperature, Txt::l_hvrset_1_titlecaption, kDegrees, {}},
    {"SET_2_InputSelect", G::Channel, B::SensorChannelParams, 12, E::InputList, Txt::l_hvrset2inputtitlecaption, "",
     {}},
    {"SET_2", G::Channel, B::SetPair, 1, E::Temperature, Txt::l_hvrset_2_titlecaption, kDegrees, {}},
    {"SensorType", G::Channel, B::SensorChannelParams, 0, E::List, Txt::l_hvrsensortypetitlecaption, "",
     kSensorTypeItems},
    {"Function", G::Channel, B::SensorChannelParams, 1, E::List, Txt::l_hvrfunctiontitlecaption, "", FunctionItems},
    {"H_HYS", G::Channel, B::SensorChannelParams, 2, E::Temperature, Txt::l_hvrh_hystitlecaption, kDegrees, {}},
    {"Ct", G::Channel, B::SensorChannelParams, 3, E::Integer, Txt::l_hvrcttitlecaption, "sec", {}},
    {"Pbc", G::Channel, B::SensorChannelParams, 4, E::Integer, Txt::l_hvrpbctitlecaption, kDegrees, {}},
    {"ti", G::Channel, B::SensorChannelParams, 5, E::MinutesSeconds, Txt::l_hvrtititlecaption, "min:sec", {}},
    {"td", G::Channel, B::SensorChannelParams, 6, E::MinutesSeconds, Txt::l_hvrtdtitlecaption, "min:sec", {}},
    {"Overshoot", G::Channel, B::SensorChannelParams, 7, E::List, Txt::l_hvrovershoottitlecaption, kDegrees,
     OvershootItems},
    {"Ramp_C_t", G::Channel, B::SensorChannelParams, 8, E::Ramp, Txt::l_hvrramp_c_ttitlecaption, "\u00b0C/t", {}},
    {"SensorOffset", G::Channel, B::SensorChannelParams, 9, E::Temperature, Txt::l_hvrsensoroffsettitlecaption,
     kDegrees, {}},
    {"PowErr", G::Channel, B::SensorChannelParams, 10, E::Integer, Txt::l_hvr_perr_titlecaption, "%", {}},
    {"CDly", G::Channel, B::SensorChannelParams, 11, E::Integer, Txt::l_hvr_cdly_titlecaption, "sec", {}},

    {"ALR_ChNo", G::Alarm, B::AlarmBlockParams, 0, E::Integer, Txt::l_alrinputchanneltitlecaption, "", {}},
    {"AbsAlr_SET", G::Alarm, B::AlarmBlockParams, 1, E::AlarmTemperature, Txt::l_alrabsalarmsettitlecaption, kDegrees,
     {}},
    {"AHys", G::Alarm, B::AlarmBlockParams, 2, E::AlarmTemperature, Txt::l_alrhystitlecaption, kDegrees, {}},
    {"ALRType", G::Alarm, B::AlarmBlockParams, 3, E::List, Txt::l_hvralrtypetitlecaption, "", AlarmTypeItems},
    {"RAlr", G::Alarm, B::AlarmBlockParams, 4, E::AlarmTemperature, Txt::l_hvrralrtitlecaption, kDegrees, {}},

    // One kind for every output: word n - 1 of OutputParams, titled by the
    // output's own name on the Outputs page.
    {"Output", G::Output, B::OutputParams, 0, E::OutputSource, Txt::ts_hvroutputscaption, "", {}},
};

constexpr int kAlarmBlocks = 4;  // every model has four alarm blocks

// Indexed by channel number minus one without a bounds check, so a model with a fifth channel
// needs a fifth title here.
constexpr Txt kChannelTitles[] = {Txt::l_hvrchannel1titlecaption, Txt::l_hvrchannel2titlecaption,
                                  Txt::l_hvrchannel3titlecaption, Txt::l_hvrchannel4titlecaption};
constexpr Txt kAlarmTitles[] = {Txt::l_alarm1titlecaption, Txt::l_alarm2titlecaption, Txt::l_alarm3titlecaption,
                                Txt::l_alarm4titlecaption};
// Also titles any output that ParameterCaption does not count as an SSR, so the index is the
// output number minus one and may not pass 9.
constexpr Txt kRelayTitles[] = {Txt::l_hvr_rly1titlecaption, Txt::l_hvr_rly2titlecaption, Txt::l_hvr_rly3titlecaption,
                                Txt::l_hvr_rly4titlecaption, Txt::l_hvr_rly5titlecaption, Txt::l_hvr_rly6titlecaption,
                                Txt::l_hvr_rly7titlecaption, Txt::l_hvr_rly8titlecaption, Txt::l_hvr_rly9titlecaption,
                                Txt::l_hvr_rly10titlecaption};
constexpr Txt kSsrTitles[] = {Txt::l_hvr_ssr1titlecaption, Txt::l_hvr_ssr2titlecaption, Txt::l_hvr_ssr3titlecaption,
                              Txt::l_hvr_ssr4titlecaption};

// A caption without the colon (and blanks) some row labels end with.
std::string WithoutColon(std::string text) {
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

// The "? (" prefix doubles as a marker: ParameterShownText and ParameterWordAccepted test for it,
// and ParameterWordFromText reads the number back from it. Change the form in all of them
// together.
std::string Unshowable(int16_t word) { return "? (" + std::to_string(word) + ")"; }

// Removes blanks only, not tabs or line breaks. The result is a view into the caller's characters
// and must not outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be the number: " 12 " gives 12, while "12x", "+5" and an empty text
// give nothing.
std::optional<long> WholeNumber(std::string_view s) {
  s = Trim(s);
  long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// Expects a decimal point under every locale, so "25,5" stops at the comma and is refused.
// from_chars also reads "inf" and "nan"; the isfinite test keeps them away from the conversion to
// a word.
std::optional<double> Number(std::string_view s) {
  s = Trim(s);
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Where the shown texts of an entry's items come from.
std::span<const std::string_view> ItemsOf(const ConfigRecord& record, const Parameter& p) {
  // The inputs on offer differ by model, so the list comes from the record's device. An unknown
  // device gives an empty list, against which no word or text matches.
  if (p.Kind->Encoding == ValueEncoding::InputList) {
    const DeviceModel* model = ModelAt(DeviceIndexOf(record.DeviceId));
    if (!model) return {};
    return {model->InputList, static_cast<size_t>(ListLength(model->InputList))};
  }
  return p.Kind->Items;
}

// Channel whose scale a temperature of this parameter uses; 0 when none.
int ScaleChannel(const ConfigRecord& record, const Parameter& p) {
  if (p.Kind->Encoding == ValueEncoding::Temperature) return p.Index;
  // An alarm's temperatures follow the channel it watches, not the alarm's own number. Changing
  // ALR_ChNo can therefore change how the same word reads: 255 is "25.5" if that channel's factor
  // is 10 and "255" if it is 1.
  if (p.Kind->Encoding == ValueEncoding::AlarmTemperature)
    return record.Image.AlarmBlockParams[p.Index - 1].ALR_ChNo;  // out of range: whole degrees (ChannelFactor)
  return 0;
}

constexpr int kLastPickerSecond = 59 * 60 + 59;  // the pickers show minutes:seconds only

// The words a module takes where that is narrower, or wider, than what the
// window's control can show: the baud rate may be any rate a module runs at,
// beyond the three the list offers.
struct AcceptedRange {
  // Compared by text with ParameterKind::Field, so a field renamed in the table must be renamed
  // here too or its limits no longer apply.
  std::string_view Field;
  int Lowest;
  int Highest;
};
// A row here replaces the list check in ParameterWordAccepted instead of adding to it. That lets a
// baud-rate index beyond the offered list pass, although ParameterText can only show it as "?
// (n)".
constexpr AcceptedRange kAcceptedRanges[] = {
    {"DeviceAddressSetting", kMinDeviceAddress, kMaxDeviceAddress},
    {"BaudRateIndex", 0, static_cast<int>(BaudRateTexts.size()) - 1},
    {"ResponseDelay", 0, 250},
};

}  // namespace

std::span<const ParameterKind> ParameterKinds() { return kKinds; }

// Lists the parameters in the order Modbus, channels, alarms, outputs; an unknown device gives an
// empty list. Index counts from 1 but is 0 for Modbus. Keys such as "Channel2.SET_1" are unique
// within the list, and ParameterDifferences depends on that to pair entries.
std::vector<Parameter> ParametersOf(uint16_t deviceId) {
  std::vector<Parameter> list;
  const DeviceModel* model = ModelAt(DeviceIndexOf(deviceId));
  if (!model) return list;
  const auto add = [&](const ParameterKind& kind, int index, std::string prefix) {
    list.push_back({&kind, kind.Group, index, prefix + "." + std::string(kind.Field), kind.Unit});
  };
  for (const ParameterKind& k : kKinds)
    if (k.Group == ParameterGroup::Modbus) add(k, 0, "Modbus");
  for (int n = 1; n <= model->Channels; ++n)
    for (const ParameterKind& k : kKinds)
      if (k.Group == ParameterGroup::Channel) add(k, n, "Channel" + std::to_string(n));
  for (int a = 1; a <= kAlarmBlocks; ++a)
    for (const ParameterKind& k : kKinds)
      if (k.Group == ParameterGroup::Alarm) add(k, a, "Alarm" + std::to_string(a));
  // The single output kind is repeated per output, so the key is just "Output3" with no field name
  // after it.
  for (const ParameterKind& k : kKinds)
    if (k.Group == ParameterGroup::Output)
      for (int o = 1; o <= model->Outputs; ++o) list.push_back({&k, k.Group, o, "Output" + std::to_string(o), k.Unit});
  return list;
}

// For an output the index selects the word itself: output 3 is OutputParams[2]. In the other
// groups the index selects the block and Kind->Word the place inside it. The parameter must come
// from the list of the record's own device, since the index is not checked here.
int16_t ParameterWord(const ConfigRecord& record, const Parameter& p) {
  if (p.Group == ParameterGroup::Output) return record.Image.OutputParams[p.Index - 1];
  // Modbus parameters carry index 0, but their block is requested as number 1.
  return BlockWords(record.Image, p.Kind->BlockOf, p.Group == ParameterGroup::Modbus ? 1 : p.Index)[p.Kind->Word];
}

Txt ParameterPage(const Parameter& p) {
  switch (p.Group) {
    case ParameterGroup::Modbus: return Txt::ts_modbuscaption;
    case ParameterGroup::Channel: return Txt::ts_hvrcontrolcaption;
    case ParameterGroup::Alarm: return Txt::ts_hvralarmscaption;
    case ParameterGroup::Output: break;
  }
  return Txt::ts_hvroutputscaption;
}

// Modbus and output parameters belong to no numbered channel or alarm, so their title is empty.
std::string ParameterGroupTitle(const Parameter& p, const QELLanguages& texts) {
  if (p.Group == ParameterGroup::Channel) return WithoutColon(texts.Text(kChannelTitles[p.Index - 1]));
  if (p.Group == ParameterGroup::Alarm) return WithoutColon(texts.Text(kAlarmTitles[p.Index - 1]));
  return {};
}

std::string ParameterCaption(const Parameter& p, uint16_t deviceId, const QELLanguages& texts) {
  if (p.Group != ParameterGroup::Output) return WithoutColon(texts.Text(p.Kind->Caption));
  const int o = p.Index;
  // With 6 relays, output 7 gives 1 and takes the first SSR title, while output 6 gives 0 and
  // stays a relay.
  const int ssr = o - RelayCount(deviceId);  // SSR n after the model's relays
  // A relay count of 0 switches SSR naming off; otherwise output 1 of such a model would be titled
  // as the first SSR.
  const bool isSsr = RelayCount(deviceId) > 0 && ssr >= 1 && ssr <= static_cast<int>(std::size(kSsrTitles));
  return texts.Text(isSsr ? kSsrTitles[ssr - 1] : kRelayTitles[o - 1]);
}

std::string ParameterLabel(const Parameter& p, uint16_t deviceId, const QELLanguages& texts) {
  if (p.Group == ParameterGroup::Output) return ParameterCaption(p, deviceId, texts);
  const std::string group =
      p.Group == ParameterGroup::Modbus ? WithoutColon(texts.Text(Txt::ts_modbuscaption)) : ParameterGroupTitle(p, texts);
  return group + " / " + ParameterCaption(p, deviceId, texts);
}

// Only scaled numbers get the caller's decimal point, "25.5" becoming "25,5". List items such as
// "Pt100.0" or the overshoot "10.0" are fixed names and keep theirs.
std::string ParameterShownText(const ConfigRecord& record, const Parameter& p, char decimalPoint) {
  std::string text = ParameterText(record, p);
  switch (p.Kind->Encoding) {
    case ValueEncoding::Temperature:
    case ValueEncoding::AlarmTemperature:
    case ValueEncoding::Ramp:
      if (text.rfind("? (", 0) != 0)
        for (char& c : text)
          if (c == '.') c = decimalPoint;
      break;
    default:
      break;
  }
  return text;
}

// Entries are paired by key, not position, so records of different models can be compared; a
// parameter that one side lacks is reported with that side's flag false. Raw words are compared,
// not texts, so equal words count as equal even where the two scales make them read differently.
std::vector<ParameterDifference> ParameterDifferences(const ConfigRecord& left, const ConfigRecord& right) {
  const std::vector<Parameter> a = ParametersOf(left.DeviceId);
  const std::vector<Parameter> b = ParametersOf(right.DeviceId);
  const auto find = [](const std::vector<Parameter>& list, const std::string& key) -> const Parameter* {
    for (const Parameter& p : list)
      if (p.Key == key) return &p;
    return nullptr;
  };
  std::vector<ParameterDifference> differences;
  for (const Parameter& p : a) {
    const Parameter* q = find(b, p.Key);
    if (!q) differences.push_back({p, true, false});
    else if (ParameterWord(left, p) != ParameterWord(right, *q)) differences.push_back({p, true, true});
  }
  // Keys present on both sides were settled in the first pass, so this one adds only what the left
  // record lacks, after all the left entries.
  for (const Parameter& q : b)
    if (!find(a, q.Key)) differences.push_back({q, false, true});
  return differences;
}

std::string NetInName(int n) { return "NetIn" + std::to_string(n); }
std::string_view NetInStateText(bool on) { return on ? "ON" : "OFF"; }
std::string NetInContactText(int n, bool on) { return NetInName(n) + " " + std::string(NetInStateText(on)); }

bool UnitInCaption(const Parameter& p, const QELLanguages& texts) {
  if (p.Unit.empty()) return true;
  // A translated caption carries its unit translated ("(milisaniye)"): the
  // English caption tells whether the row label holds the unit.
  const std::string mark = "(" + std::string(p.Unit);
  // The mark has no closing bracket, so the unit "sec" is also found in a caption holding
  // "(seconds)".
  return DefaultText(p.Kind->Caption).find(mark) != std::string_view::npos ||
         texts.Text(p.Kind->Caption).find(mark) != std::string::npos;
}

std::string ParameterText(const ConfigRecord& record, const Parameter& p) {
  const int16_t word = ParameterWord(record, p);
  switch (p.Kind->Encoding) {
    case ValueEncoding::Integer:
      return std::to_string(word);
    case ValueEncoding::Temperature:
    case ValueEncoding::AlarmTemperature:
      return ScaledWordText(word, ChannelFactor(record.Image, ScaleChannel(record, p)));
    case ValueEncoding::Ramp:
      // Ramp words are tenths whatever the channel's scale, so 15 reads "1.5" even where
      // temperatures are in whole degrees.
      return ScaledWordText(word, 10);
    case ValueEncoding::MinutesSeconds: {
      // The limit of 3599 keeps minutes at two digits, so the text fits the buffer: 125 becomes
      // "02:05".
      if (word < 0 || word > kLastPickerSecond) return Unshowable(word);
      char text[8];
      std::snprintf(text, sizeof text, "%02d:%02d", word / 60, word % 60);
      return text;
    }
    case ValueEncoding::List:
    case ValueEncoding::InputList: {
      const auto items = ItemsOf(record, p);
      if (word < 0 || static_cast<size_t>(word) >= items.size()) return Unshowable(word);
      return std::string(items[static_cast<size_t>(word)]);
    }
    case ValueEncoding::OutputSource: {
      const int model = DeviceIndexOf(record.DeviceId);
      const DeviceModel* m = ModelAt(model);
      // Output words are codes, not list positions. Position 0 also stands for a code that was not
      // found, so only word 0 may show the first name.
      const int position = OutputPositionOf(model, word);
      // The window shows "---------" for a code its list lacks; a listing says
      // which code that was, so no difference hides behind the same text.
      if (!m || (position == 0 && word != 0)) return Unshowable(word);
      return std::string(m->OutputSourceNames[position]);
    }
  }
  return Unshowable(word);
}

bool ParameterWordAccepted(const ConfigRecord& record, const Parameter& p) {
  const int16_t word = ParameterWord(record, p);
  for (const AcceptedRange& range : kAcceptedRanges)
    if (range.Field == p.Kind->Field) return word >= range.Lowest && word <= range.Highest;
  // A position beyond its list names no choice at all. Output codes and
  // times beyond the pickers are kept as the window keeps them: a module may
  // hold them.
  const bool listed = p.Kind->Encoding == ValueEncoding::List || p.Kind->Encoding == ValueEncoding::InputList;
  // Words outside the lists and the range table pass unchecked here, whatever their value.
  return !listed || ParameterText(record, p).rfind("? (", 0) != 0;
}

std::optional<Parameter> FirstUnacceptedParameter(const ConfigRecord& record) {
  // The loop keeps the temporary list alive, so the entry can be moved out of it; its Kind points
  // into the static table and stays valid. An unknown device has no parameters and so yields
  // nothing, which does not mean its words were checked.
  for (Parameter& p : ParametersOf(record.DeviceId))
    if (!ParameterWordAccepted(record, p)) return std::move(p);
  return std::nullopt;
}

// Reverses ParameterText, so it expects a decimal point and not the window's form. It neither
// changes the record nor applies the accepted ranges: "300" for ResponseDelay returns 300, which
// ParameterWordAccepted refuses once it is stored.
std::optional<int16_t> ParameterWordFromText(const ConfigRecord& record, const Parameter& p, std::string_view text) {
  text = Trim(text);
  // Handled before the encodings so that a raw word survives the round trip for any parameter. In
  // "? (12)", six characters long, the number starts at 3 and is 6 - 4 = 2 long.
  if (text.size() > 4 && text.substr(0, 3) == "? (" && text.back() == ')') {
    const auto word = WholeNumber(text.substr(3, text.size() - 4));
    if (!word || *word < INT16_MIN || *word > INT16_MAX) return std::nullopt;
    return static_cast<int16_t>(*word);
  }
  switch (p.Kind->Encoding) {
    case ValueEncoding::Integer: {
      const auto value = WholeNumber(text);
      if (!value || *value < INT16_MIN || *value > INT16_MAX) return std::nullopt;
      return static_cast<int16_t>(*value);
    }
    case ValueEncoding::Temperature:
    case ValueEncoding::AlarmTemperature: {
      const auto value = Number(text);
      if (!value) return std::nullopt;
      // The scale is read from the record, so an alarm's ALR_ChNo must already be in place before
      // its temperatures are parsed. At factor 10, "25.5" passes 255 on to the rounding.
      return RoundToWord(*value * ChannelFactor(record.Image, ScaleChannel(record, p)));
    }
    case ValueEncoding::Ramp: {
      const auto value = Number(text);
      if (!value) return std::nullopt;
      return RampToWord(*value);
    }
    case ValueEncoding::MinutesSeconds: {
      const size_t colon = text.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      const auto minutes = WholeNumber(text.substr(0, colon));
      const auto seconds = WholeNumber(text.substr(colon + 1));
      // The same limits as the pickers: "59:59" is the highest time taken, and "60:00" is refused
      // rather than carried into hours.
      if (!minutes || !seconds || *minutes < 0 || *minutes > 59 || *seconds < 0 || *seconds > 59) return std::nullopt;
      return static_cast<int16_t>(TimeToSeconds(0, static_cast<int>(*minutes), static_cast<int>(*seconds)));
    }
    case ValueEncoding::List:
    case ValueEncoding::InputList: {
      const auto items = ItemsOf(record, p);
      // The match is exact, including letter case, and the first of two equal texts wins.
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int16_t>(i);
      return std::nullopt;
    }
    case ValueEncoding::OutputSource: {
      const int model = DeviceIndexOf(record.DeviceId);
      const DeviceModel* m = ModelAt(model);
      if (!m) return std::nullopt;
      // The name's position is converted to the model's own code, since the record stores codes
      // and the same position may mean another code elsewhere.
      for (int position = 0; position < ListLength(m->OutputSourceNames); ++position)
        if (m->OutputSourceNames[position] == text) return static_cast<int16_t>(OutputCodeOf(model, position));
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace qel
