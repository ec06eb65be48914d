// The Select Port menu's view of the devices: the device beside each COM name,
// the Port Map window that chooses them and the module address item.
#include <QAction>
#include <QMenu>

#include "AccessKeys.h"
#include "AppSettings.h"
#include "MainUnitPrivate.h"
#include "PortMap.h"
#include "PortMapForm.h"
#include "TrafficLogView.h"

namespace qel {

void TMainForm::ShowPortDevices() {
  for (const int n : kComPortNumbers) {
    auto* item = Named<QAction>("MI_COM%1", n);
    if (!item) continue;
    const std::string device = DeviceNameForPort(n, State.DataFolder);
    // The caption stays the COM name; the device shows in the menu's second
    // column, where shortcuts go.
    item->setText(QStringLiteral("COM%1\t").arg(n) + Q(device));
    item->setEnabled(DevicePresent(device, deviceRoot));
  }
  AssignAccessKeys(ui->MI_SelectPort);
}

std::string TMainForm::PortMapRefusalText() const {
  const auto refused = RefusedPortMap(State.DataFolder);
  if (!refused) return {};
  return FillPlaceholders(Texts.Text(Txt::dialog_portmaprefused), {refused->Path, std::to_string(refused->ErrorCode)});
}

void TMainForm::TellRefusedPortMap() {
  // Once per refusal: a later re-initialisation with the same file in the
  // same state adds nothing to the log.
  const auto refused = RefusedPortMap(State.DataFolder);
  const std::string told = refused ? refused->Path + "\n" + std::to_string(refused->ErrorCode) : std::string();
  if (told == toldPortMapRefusal) return;
  toldPortMapRefusal = told;
  // Through the line's hand-off, after the lines it still holds.
  if (refused) line->Log.AppendLine("---> " + PortMapRefusalText());
}

void TMainForm::ShowModuleAddress() {
  const int given = State.Link.GivenAddress;
  ui->MI_ModuleAddress->setText(
      ModuleAddress(given)
          ? Q(FillPlaceholders(Texts.Text(Txt::moduleaddressgivencaption), {std::to_string(given)}))
          : Q(Texts.Text(Txt::moduleaddresscaption)));
}

void TMainForm::MI_PortMapClick() {
  TPortMapForm form(Texts, ListSerialDevices(deviceRoot), ReadPortAssignments(State.DataFolder), deviceRoot,
                    this);
  form.ShowRefusal(PortMapRefusalText());
  while (form.exec() == QDialog::Accepted) {
    if (SavePortAssignments(State.DataFolder, form.Chosen())) break;
    // Nothing chosen is lost: the window comes back with the choices as they were.
    Op.ShowMessage(BoxKind::Error, Op.Text(Txt::dialog_portmapnotsaved) +
                                       (std::filesystem::path(State.DataFolder) / std::string(kPortMapFileName)).string());
  }
  ShowPortDevices();
  TellRefusedPortMap();
}

}  // namespace qel
