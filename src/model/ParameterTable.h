// One description of every parameter of the configuration record that the
// window edits: where its word lives (block, entry, word), how the word is
// encoded, the caption the window labels it with, its unit, and how the window
// shows its value. Listings, comparisons and reports of a configuration are
// built from it, so they name and format each value as the window does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "QELLanguages.h"
#include "QEL_Declarations.h"

namespace qel {

// How a parameter's word is turned into what the window shows.
enum class ValueEncoding {
  Integer,           // the signed word in decimal
  Temperature,       // in the scale of the entry's own channel (0 or 1 decimal place)
  AlarmTemperature,  // in the scale of the channel named by the block's ALR_ChNo
  Ramp,              // tenths, always one decimal place
  MinutesSeconds,    // seconds shown on a minutes:seconds picker, "05:00"
  List,              // position in a fixed list of item texts
  InputList,         // position in the model's digital-input list
  OutputSource,      // output source code, shown as the model's list entry
};

// Which family of the window a parameter belongs to; it decides the group
// caption ("MODBUS", "Channel 1", "Alarm 2:") in front of the parameter's own.
enum class ParameterGroup { Modbus, Channel, Alarm, Output };

// A kind of parameter: one row of the window, the same for every channel or
// alarm block.
struct ParameterKind {
  std::string_view Field;  // the record's word name, part of the stable key
  ParameterGroup Group;
  Block BlockOf;
  int Word;                // word index inside the block
  ValueEncoding Encoding;
  Txt Caption;             // the row label of the window
  std::string_view Unit;   // "" when the value has none
  std::span<const std::string_view> Items;  // ValueEncoding::List only
};

// Every row of the MODBUS, Control and Alarm pages in the window's order, then
// the one kind of the Outputs page.
std::span<const ParameterKind> ParameterKinds();

// One parameter of one configuration: a kind at a channel, alarm block or
// output number.
struct Parameter {
  const ParameterKind* Kind = nullptr;
  ParameterGroup Group = ParameterGroup::Modbus;
  int Index = 0;      // channel 1..n, alarm 1..4, output 1..10; 0 for MODBUS
  std::string Key;    // stable, language-free: "Modbus.BaudRateIndex", "Channel1.SET_1", "Alarm2.ALRType", "Output3"
  std::string_view Unit;
};

// The parameters a model has, in the window's order: MODBUS, the Control page
// channel by channel, the four alarm blocks, the outputs. Nothing for a device
// ID outside the catalogue.
std::vector<Parameter> ParametersOf(uint16_t deviceId);

// The word a parameter has in a record.
int16_t ParameterWord(const ConfigRecord& record, const Parameter& p);

// The label as the window shows it, in the texts' current language: group
// caption, " / ", row caption ("Channel 1 / SET 1 (°C)"); outputs by their own
// title ("RELAY 3", "SSR 1"). Trailing colons of captions are left out.
std::string ParameterLabel(const Parameter& p, uint16_t deviceId, const QELLanguages& texts);

// The value as the window shows it ("250", "25.5", "05:00", "T/C K",
// "Alarm-1"). A word the window cannot show (a list position beyond its list,
// a code the model's outputs do not offer, a time beyond the picker) is shown
// as "? (N)" with the word, never used as an index.
std::string ParameterText(const ConfigRecord& record, const Parameter& p);

// True when a module takes the parameter's word: a list position within its
// list, and within the range the module accepts where it has one (address
// 1..247, every baud rate a module runs at, response delay 0..250 ms). Output
// codes and times the window cannot show are taken: a module may hold them.
bool ParameterWordAccepted(const ConfigRecord& record, const Parameter& p);
// The first parameter of the record's model, in the window's order, whose
// word a module does not take; nothing when every word is taken (or the
// model is unknown).
std::optional<Parameter> FirstUnacceptedParameter(const ConfigRecord& record);

// The reverse of ParameterText for a shown value of this record (the scale of
// a temperature is that of the record's channel): the word, or nothing when
// the text is no value the parameter can take.
std::optional<int16_t> ParameterWordFromText(const ConfigRecord& record, const Parameter& p, std::string_view text);

// The parts of that label, for listings laid out in columns: the window's page
// the parameter is edited on ("MODBUS", "Control", "Alarm", "Outputs"), the
// channel or alarm it belongs to ("Channel 1", "Alarm 2"; "" for MODBUS and
// the outputs) and the row caption ("SET 1 (°C)"; an output's own title).
Txt ParameterPage(const Parameter& p);
std::string ParameterGroupTitle(const Parameter& p, const QELLanguages& texts);
std::string ParameterCaption(const Parameter& p, uint16_t deviceId, const QELLanguages& texts);

// ParameterText with the decimal separator the window's locale writes in its
// number fields (Turkish: a comma); list items and times stay as they are.
std::string ParameterShownText(const ConfigRecord& record, const Parameter& p, char decimalPoint);

// A parameter whose word differs between two configurations, in the window's
// order. A parameter only one side's model has names that side only.
struct ParameterDifference {
  Parameter Which;
  bool InLeft = true;
  bool InRight = true;
};
std::vector<ParameterDifference> ParameterDifferences(const ConfigRecord& left, const ConfigRecord& right);

// A NetIn test contact as the Outputs page's panel shows it: "NetIn3 ON",
// made of the contact's name and its state.
std::string NetInName(int n);                // "NetIn3"
std::string_view NetInStateText(bool on);    // "ON", "OFF"
std::string NetInContactText(int n, bool on);

// True when the unit is already part of the row caption ("SET 1 (°C)"), so a
// listing need not repeat it after the value.
bool UnitInCaption(const Parameter& p, const QELLanguages& texts);

// Fixed item lists of the window's read-only lists.
extern const std::array<std::string_view, 2> FunctionItems;   // "HEAT", "COOL"
extern const std::array<std::string_view, 6> OvershootItems;  // "OFF", "10.0", ...
extern const std::array<std::string_view, 10> AlarmTypeItems;  // "Absolute" .. "Sensor Err. FLS"

}  // namespace qel
