#include "StartSplash.h"

#include <QFont>
#include <QPainter>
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
// work area; the picture carries the version of this build in its corner.
void TStartSplashForm::FormShow() {
  setFixedSize(ui->StartSplashImage->size());
  const std::vector<QPixmap> pictures = SplashCompanyImageList();
  QPixmap picture = pictures.at(2).scaled(ui->StartSplashImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  {
    QPainter painter(&picture);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(QColor(0xCF, 0xE2, 0xF3));
    painter.drawText(picture.rect().adjusted(0, 0, -14, -10), Qt::AlignRight | Qt::AlignBottom,
                     QString::fromStdString(FormatVersionText(kProgramVersion)));
  }
  ui->StartSplashImage->setPixmap(picture);
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

}  // namespace qel
