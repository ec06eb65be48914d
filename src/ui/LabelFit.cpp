#include "LabelFit.h"

#include <QLabel>

namespace qel {

void SetLabelText(QLabel* label, const QString& text) {
  if (!label) return;
  label->setText(text);
  const QRect old = label->geometry();
  const int needed = label->sizeHint().width();
  const bool autoSize = label->property("autoSize").toBool();
  if (!autoSize && needed <= old.width()) return;
  const int width = autoSize ? needed : std::max(needed, old.width());
  const Qt::Alignment align = label->alignment();
  int left = old.left();
  if (align & Qt::AlignRight)
    left = old.right() + 1 - width;
  else if (align & Qt::AlignHCenter)
    left = old.left() + (old.width() - width) / 2;
  label->setGeometry(left, old.top(), width, old.height());
}

}  // namespace qel
