/*
 * Lets the user pick a serial device for each COM number. The constructor fills one list per
 * number from the devices found and selects the current assignment; Chosen reads the lists back
 * into a map of the same type. The data of an entry, not its caption, carries the path between the
 * two. Nothing is saved here: the caller does that once exec() returns Accepted.
 */
#include "PortMapForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "PortMap.h"
#include "model/Ports.h"
#include "ui_PortMapForm.h"

namespace qel {

namespace {
QString Q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

TPortMapForm::TPortMapForm(const QELLanguages& texts, const std::vector<SerialDevice>& devices,
                           const PortAssignments& current, const std::filesystem::path& deviceRoot, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TPortMapForm>()) {
  ui->setupUi(this);
  setWindowTitle(Q(texts.Text(Txt::portmaptitlecaption)));
  ui->L_PortMapDevices->setText(devices.empty() ? Q(texts.Text(Txt::portmapnodevicescaption))
                                                : Q(texts.Text(Txt::portmapdevicesfoundcaption)) +
                                                      QString::number(devices.size()));
  ui->BB_PortMap->button(QDialogButtonBox::Ok)->setText(Q(texts.Text(Txt::bt_helpokcaption)));
  ui->BB_PortMap->button(QDialogButtonBox::Cancel)->setText(Q(texts.Text(Txt::portmapcancelcaption)));
  connect(ui->BB_PortMap, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->BB_PortMap, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Only the caption tells that a device is absent; the entry can still be chosen.
  const auto marked = [&](const std::string& device) {
    return DevicePresent(device, deviceRoot) ? device : device + texts.Text(Txt::portmapabsentcaption);
  };
  for (const int n : kComPortNumbers) {
    QComboBox* choice = Choice(n);
    if (!choice) continue;
    // Each entry carries the path it writes; the built-in device writes none.
    choice->addItem(Q(texts.Text(Txt::portmapbuiltincaption) + marked(DefaultDeviceName(n))), QString());
    for (const SerialDevice& device : devices) {
      const QString shown = device.Target == device.Path ? Q(device.Path) : Q(device.Path + "  \u2192  " + device.Target);
      choice->addItem(shown, Q(device.Path));
    }
    const auto assigned = current.find(n);
    // Without an assignment the built-in entry stays current, as the first one added to an empty
    // list.
    if (assigned == current.end()) continue;
    int at = choice->findData(Q(assigned->second));
    // An assigned path missing from the devices found gets its own entry. Otherwise the index
    // would be -1, currentData() empty, and OK would drop the assignment.
    if (at < 0) {
      choice->addItem(Q(marked(assigned->second)), Q(assigned->second));
      at = choice->count() - 1;
    }
    choice->setCurrentIndex(at);
  }
}

TPortMapForm::~TPortMapForm() = default;

// An empty text hides the label.
void TPortMapForm::ShowRefusal(const std::string& text) {
  ui->L_PortMapRefused->setText(Q(text));
  ui->L_PortMapRefused->setVisible(!text.empty());
}

QComboBox* TPortMapForm::Choice(int portNumber) const {
  return findChild<QComboBox*>(QStringLiteral("CB_PortCOM%1").arg(portNumber));
}

PortAssignments TPortMapForm::Chosen() const {
  PortAssignments chosen;
  for (const int n : kComPortNumbers) {
    if (const QComboBox* choice = Choice(n)) {
      const QString path = choice->currentData().toString();
      // The built-in entry's empty path leaves its number out of the map.
      if (!path.isEmpty()) chosen[n] = path.toStdString();
    }
  }
  return chosen;
}

}  // namespace qel
