#include "HelpFormUnit.h"

#include "QEL_Declarations.h"
#include "ui_HelpFormUnit.h"

namespace qel {

std::string TitleText(std::string_view currentFileName) {
  std::string title = " " + std::string(kProgramName) + " " + FormatVersionText(kProgramVersion) + "   |   " +
                      std::string(kMakerWebSite);
  if (!currentFileName.empty()) {
    const size_t cut = currentFileName.find_last_of("/\\:");
    title += "   |   " + std::string(cut == std::string_view::npos ? currentFileName : currentFileName.substr(cut + 1));
  }
  return title;
}

THelpForm::THelpForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::THelpForm>()) {
  ui->setupUi(this);
  setFixedSize(size());
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  connect(ui->BT_HelpOK, &QPushButton::clicked, this, &THelpForm::BT_HelpOKClick);
}

THelpForm::~THelpForm() = default;

void THelpForm::BT_HelpOKClick() { close(); }

}  // namespace qel
