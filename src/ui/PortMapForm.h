// Data Transfer > Select Port > Port Map...: which device each COM name opens.
// Lists the serial devices present (stable by-id names first) in a choice per
// COM name, beside the built-in device; what is chosen is written to the data
// folder's QELPorts.txt in one step when the user confirms.
#pragma once

#include <QDialog>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QELLanguages.h"
#include "SerialDevices.h"

namespace Ui {
class TPortMapForm;
}
class QComboBox;

namespace qel {

class TPortMapForm : public QDialog {
  Q_OBJECT

 public:
  // `current`: the assignments of the port map now; a device it names that is
  // not among `devices` stays offered so that OK keeps it. An entry is marked
  // absent where it names nothing that can be opened (DevicePresent under
  // `deviceRoot`): a path that does not exist, the built-in device's too;
  // never a network address or an existing terminal.
  TPortMapForm(const QELLanguages& texts, const std::vector<SerialDevice>& devices, const PortAssignments& current,
               const std::filesystem::path& deviceRoot = kDeviceRoot, QWidget* parent = nullptr);
  ~TPortMapForm() override;

  // The assignments as the choices stand (ports left at their built-in
  // device have none).
  PortAssignments Chosen() const;

  // Says above the choices why the port map file is not used (empty: nothing to say).
  void ShowRefusal(const std::string& text);

 private:
  QComboBox* Choice(int portNumber) const;

  std::unique_ptr<Ui::TPortMapForm> ui;
};

}  // namespace qel
