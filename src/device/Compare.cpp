/*
 * Reads a module's configuration by way of the shared editor state, lists where it differs from
 * the editor and can copy it into the editor. ReadModuleForCompare fills a ModuleConfiguration,
 * and CompareRows and TakeModuleConfiguration both work from that copy, so neither touches the
 * port. CompareRowsText turns finished rows into text. Record.Image and NetInBits of the shared
 * state serve as the read buffer for a while, which is why the read guards them.
 */
#include "Compare.h"

#include <algorithm>

#include "Connect.h"
#include "ParameterTable.h"
#include "QELLanguages.h"
#include "Transfers.h"

namespace qel {

namespace {

// Strips any trailing run of colons and spaces, so "Outputs: " gives "Outputs"; a text of nothing
// else becomes empty.
std::string WithoutColon(std::string text) {
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  return text;
}

// The editor's words as they were, back in place however the read ends: the
// upload's block reader takes what it read into the shared record.
class KeepEditor {
 public:
  // Copies the words at construction, so the guard must exist before the upload starts. Other
  // fields of the record are not put back.
  explicit KeepEditor(SharedState& state) : state(state), image(state.Record.Image), netIn(state.NetInBits) {}
  ~KeepEditor() {
    state.Record.Image = image;
    state.NetInBits = netIn;
  }
  KeepEditor(const KeepEditor&) = delete;
  KeepEditor& operator=(const KeepEditor&) = delete;

 private:
  SharedState& state;
  const RegisterImage image;
  const uint16_t netIn;
};

}  // namespace

// `module` is written only when the result is Read; after any other outcome it still holds what
// the caller passed in.
CompareOutcome ReadModuleForCompare(SharedState& state, ModbusLink& link, Operator& op, ModuleConfiguration& module) {
  if (state.Link.PortOpen) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_commportbeingusedstr));
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_uploadfailed));
    return CompareOutcome::PortBusy;
  }
  if (ConnectToDevice(state, link, op) != kConnected) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_uploadfailed));
    return CompareOutcome::NoModule;
  }
  if (state.Record.DeviceId != state.Link.ConnectedDeviceId) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_deviceidmismatch));
    return CompareOutcome::WrongModel;
  }
  bool read = false;
  {
    // The result must be copied out inside this scope: at its closing brace the editor's words
    // return, before any failure box is shown.
    const KeepEditor keep(state);
    read = UploadBlocks(state, link, op);
    if (read) {
      module.Record = state.Record;
      module.NetInBits = state.NetInBits;
    }
  }
  if (!read) {
    op.ShowMessage(BoxKind::Error, op.Text(Txt::dialog_uploadfailed));
    return CompareOutcome::ReadFailed;
  }
  // The copied record began as the editor's, so the revision found at connect is set here.
  module.Record.FirmwareRev = state.Link.ConnectedRevision;
  return CompareOutcome::Read;
}

std::vector<CompareRow> CompareRows(const SharedState& editor, const ModuleConfiguration& module,
                                    const QELLanguages& texts, char decimalPoint) {
  std::vector<CompareRow> rows;
  const ConfigRecord& mine = editor.Record;
  for (const ParameterDifference& d : ParameterDifferences(mine, module.Record)) {
    const Parameter& p = d.Which;
    // Stands for the value on the side that lacks the parameter; the caption then follows the
    // model that has it.
    const std::string none = "-";
    rows.push_back({WithoutColon(texts.Text(ParameterPage(p))), ParameterGroupTitle(p, texts),
                    ParameterCaption(p, d.InLeft ? mine.DeviceId : module.Record.DeviceId, texts),
                    UnitInCaption(p, texts) ? "" : std::string(p.Unit),
                    d.InLeft ? ParameterShownText(mine, p, decimalPoint) : none,
                    d.InRight ? ParameterShownText(module.Record, p, decimalPoint) : none});
  }
  const DeviceModel* model = ModelAt(DeviceIndexOf(mine.DeviceId));
  // NetInBits has 16 bits, hence the upper limit; an unknown model gives no contact rows.
  const int netIns = model ? std::clamp(model->NetInputs, 0, 16) : 0;
  for (int n = 1; n <= netIns; ++n) {
    // Contact n is bit n-1: with 0x0005 against 0x0004 only bit 0 differs, giving one row, for
    // contact 1.
    const bool a = (editor.NetInBits >> (n - 1)) & 1u;
    const bool b = (module.NetInBits >> (n - 1)) & 1u;
    if (a == b) continue;
    rows.push_back({WithoutColon(texts.Text(Txt::ts_hvroutputscaption)),
                    WithoutColon(texts.Text(Txt::l_hvraxxx_netintesttitlecaption)), NetInName(n), "",
                    std::string(NetInStateText(a)), std::string(NetInStateText(b))});
  }
  return rows;
}

std::string CompareRowsText(const std::vector<CompareRow>& rows, const QELLanguages& texts) {
  std::string text;
  const auto line = [&text](std::initializer_list<std::string_view> cells) {
    bool first = true;
    for (const std::string_view cell : cells) {
      // The tab precedes every cell but the first, so an empty group or unit still keeps its
      // column.
      if (!first) text += '\t';
      text += cell;
      first = false;
    }
    text += '\n';
  };
  line({texts.Text(Txt::compare_pagecaption), texts.Text(Txt::compare_groupcaption),
        texts.Text(Txt::compare_parametercaption), texts.Text(Txt::compare_unitcaption),
        texts.Text(Txt::compare_editorcaption), texts.Text(Txt::compare_modulecaption)});
  for (const CompareRow& r : rows) line({r.Page, r.Group, r.Caption, r.Unit, r.EditorValue, r.ModuleValue});
  return text;
}

void TakeModuleConfiguration(SharedState& state, const ModuleConfiguration& module, FormOperations& form) {
  state.Record.Image = module.Record.Image;
  state.NetInBits = module.NetInBits;
  state.UnsavedChanges = true;
  // While this is set, device commands and a calibration start are refused, and a running
  // calibration loop ends.
  state.ConfigNotSynchronised = true;
  // Each channel's controls take the range and decimals of its sensor first,
  // so the refresh shows every temperature in its own scale.
  const int channels = std::clamp(state.ChannelCount, 0, kMaxEntries);
  for (int n = 1; n <= channels; ++n) form.TCSensorChangedUpdate(n);
  form.Update_Content();
  form.UIParamsChanged();
}

}  // namespace qel
