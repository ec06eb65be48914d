// Shared by the units that make up TMainForm: the generated form class and
// the lookup of controls by composed names.
#pragma once

#include <QString>

#include "MainUnit.h"
#include "ui_MainUnit.h"

namespace qel {

template <typename W>
W* TMainForm::Named(const QString& name) const {
  return findChild<W*>(name);
}

template <typename W>
W* TMainForm::Named(const char* pattern, int number) const {
  return findChild<W*>(QString::fromLatin1(pattern).arg(number));
}

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace qel
