// The Select Port menu's view of the devices: the device beside each COM name
// and the Port Map window that chooses them.
#include <QAction>
#include <QMenu>

#include "AccessKeys.h"
#include "AppSettings.h"
#include "MainUnitPrivate.h"
#include "PortMap.h"
#include "PortMapForm.h"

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

void TMainForm::MI_PortMapClick() {
  TPortMapForm form(Texts, ListSerialDevices(deviceRoot), ReadPortAssignments(State.DataFolder), deviceRoot,
                    this);
  while (form.exec() == QDialog::Accepted) {
    if (SavePortAssignments(State.DataFolder, form.Chosen())) break;
    // Nothing chosen is lost: the window comes back with the choices as they were.
    Op.ShowMessage(BoxKind::Error, Op.Text(Txt::dialog_portmapnotsaved) +
                                       (std::filesystem::path(State.DataFolder) / std::string(kPortMapFileName)).string());
  }
  ShowPortDevices();
}

}  // namespace qel
