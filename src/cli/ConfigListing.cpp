/*
 * Turns configuration records into display text, a JSON object or a list of differences. All three
 * take their values from ParameterText, so a value reads the same wherever it appears. A text that
 * starts with "? (" counts as not showable throughout: it gets no unit and is quoted in the JSON.
 */
#include "ConfigListing.h"

#include <cstdio>

#include "ParameterTable.h"

namespace qel::cli {

namespace {

// When ModelAt gives nothing for an id, the id itself is shown: 99 would become "? (99)".
std::string DeviceText(const ConfigRecord& record) {
  const DeviceModel* model = ModelAt(DeviceIndexOf(record.DeviceId));
  return model ? DeviceTitleOf(*model) : "? (" + std::to_string(record.DeviceId) + ")";
}

std::string DeviceCaption(const QELLanguages& texts) {
  // Callers add their own ": ", so a caption of "Device :" is cut to "Device" first.
  std::string caption = texts.Text(Txt::selecteddevicetitlecaption);
  while (!caption.empty() && (caption.back() == ':' || caption.back() == ' ')) caption.pop_back();
  return caption;
}

// Must match the opening that DeviceText writes; rfind from position 0 matches at the start only.
bool Unshowable(const std::string& text) { return text.rfind("? (", 0) == 0; }

// The value with its unit when the caption does not carry the unit already.
std::string WithUnit(const std::string& text, const Parameter& p, const QELLanguages& texts) {
  if (Unshowable(text) || UnitInCaption(p, texts)) return text;
  return text + " " + std::string(p.Unit);
}

// Decides whether ShowJson may write the text without quotes. The "? (" check comes first, since
// such a text left bare would break the JSON even for a numeric encoding.
bool ShownAsNumber(const Parameter& p, const std::string& text) {
  if (Unshowable(text)) return false;
  switch (p.Kind->Encoding) {
    case ValueEncoding::Integer:
    case ValueEncoding::Temperature:
    case ValueEncoding::AlarmTemperature:
    case ValueEncoding::Ramp:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<std::string> ShowLines(const ConfigRecord& record, const QELLanguages& texts) {
  std::vector<std::string> lines{DeviceCaption(texts) + ": " + DeviceText(record)};
  for (const Parameter& p : ParametersOf(record.DeviceId))
    lines.push_back(ParameterLabel(p, record.DeviceId, texts) + ": " + WithUnit(ParameterText(record, p), p, texts));
  return lines;
}

std::string ShowJson(const ConfigRecord& record, const QELLanguages& texts) {
  std::string json = "{\n";
  json += "  \"model\": " + std::to_string(record.DeviceId) + ",\n";
  json += "  \"device\": " + JsonString(DeviceText(record)) + ",\n";
  json += "  \"firmware\": " + std::to_string(record.FirmwareRev) + ",\n";
  json += "  \"parameters\": {";
  bool first = true;
  for (const Parameter& p : ParametersOf(record.DeviceId)) {
    const std::string text = ParameterText(record, p);
    // The comma goes before each entry but the first, so none trails and an empty parameter list
    // still closes as valid JSON.
    json += first ? "\n" : ",\n";
    first = false;
    json += "    " + JsonString(p.Key) + ": {";
    json += "\"label\": " + JsonString(ParameterLabel(p, record.DeviceId, texts));
    json += ", \"value\": " + (ShownAsNumber(p, text) ? text : JsonString(text));
    json += ", \"text\": " + JsonString(text);
    json += ", \"unit\": " + JsonString(p.Unit);
    json += ", \"word\": " + std::to_string(ParameterWord(record, p)) + "}";
  }
  json += "\n  }\n}\n";
  return json;
}

std::vector<std::string> DiffLines(const ConfigRecord& a, const ConfigRecord& b, const QELLanguages& texts) {
  std::vector<std::string> lines;
  if (a.DeviceId != b.DeviceId) lines.push_back(DeviceCaption(texts) + ": " + DeviceText(a) + " -> " + DeviceText(b));
  for (const ParameterDifference& d : ParameterDifferences(a, b)) {
    const Parameter& p = d.Which;
    const std::string none = "(none)";
    const std::string from = d.InLeft ? ParameterText(a, p) : none;
    const std::string to = d.InRight ? ParameterText(b, p) : none;
    // With a unit of s that the caption lacks, two values give "5 -> 8 s". If one side is "(none)"
    // or not showable, the unit moves to the remaining value: "5 s -> (none)".
    const bool bothValues = d.InLeft && d.InRight && !Unshowable(from) && !Unshowable(to);
    // The unit once after both values when the caption lacks it; beside the
    // one value when the other side has none.
    const std::string change = bothValues ? from + " -> " + WithUnit(to, p, texts)
                                          : (d.InLeft ? WithUnit(from, p, texts) : from) + " -> " +
                                                (d.InRight ? WithUnit(to, p, texts) : to);
    // The label follows the left model if it has the parameter, else the right one, the only side
    // that knows it.
    lines.push_back(ParameterLabel(p, d.InLeft ? a.DeviceId : b.DeviceId, texts) + ": " + change);
  }
  return lines;
}

}  // namespace qel::cli
