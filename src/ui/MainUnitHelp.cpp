// The Help menu: the about box and the update check. The update check needs
// no network: it names the web site where new versions are published.
#include <QAction>

#include "HelpFormUnit.h"
#include "MainUnitPrivate.h"

namespace qel {

void TMainForm::ConnectHelpMenu() {
  helpForm = new THelpForm(State, Texts, this);
  helpForm->hide();
  setWindowIcon(ProgramIcon());
  connect(ui->MI_AboutLicense, &QAction::triggered, this, &TMainForm::MI_AboutLicenseClick);
  connect(ui->MI_CheckNewVersion, &QAction::triggered, this, &TMainForm::MI_CheckNewVersionClick);
}

void TMainForm::MI_AboutLicenseClick() { helpForm->OpenHelpAsModal(3); }

void TMainForm::MI_CheckNewVersionClick() {
  Op.ShowMessage(BoxKind::Information, Op.Text(Txt::dialog_visitwebsiteforupdate) + std::string(kMakerWebSite));
}

}  // namespace qel
