#include "StartSplash.h"

#include <QFont>
#include <QScreen>

#include "HelpFormUnit.h"
#include "QEL_Declarations.h"
#include "ui_StartSplash.h"

namespace qel {

TStartSplashForm::TStartSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TStartSplashForm>()) {
  ui->setupUi(this);
}

TStartSplashForm::~TStartSplashForm() = default;

void TStartSplashForm::showEvent(QShowEvent* event) {
  FormShow();
  QWidget::showEvent(event);
}

// The window takes the size of its picture and stands in the middle of the
// work area.
void TStartSplashForm::FormShow() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(40);
  font.setBold(true);
  ui->StartSplashImage->setFont(font);
  ui->StartSplashImage->setText(QString::fromStdString(std::string(kProgramName) + "\n" +
                                                       FormatVersionText(kProgramVersion)));
  setFixedSize(ui->StartSplashImage->size());
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

}  // namespace qel
