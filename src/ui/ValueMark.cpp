/*
 * Sets a control to the nearest value it can show and, when that differs from the value held, lays
 * a red frame over it and names the held value in its tooltip. The ShowValue overloads decide
 * between marking and clearing; the marks live in one static map keyed by control, and an entry
 * leaves it when cleared or when its control is destroyed.
 */
#include "ValueMark.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QPointer>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qel {

namespace {

constexpr int kLastPickerSecond = 59 * 60 + 59;  // the pickers show minutes:seconds only

// A marked control: the frame drawn over its edge (a child of the control,
// so it moves, hides and goes with it), the value it does not show and the
// tooltip it had before.
struct Mark {
  // Not const, so that ClearUnshownValue, which gets a const pointer, can still restore the
  // tooltip.
  QWidget* Control = nullptr;
  QPointer<QFrame> Frame;
  QString Held;
  QString DesignedTip;
  // Disconnected on clearing; otherwise each new mark would leave one more destroyed handler on
  // the control.
  QMetaObject::Connection Gone;
};

std::unordered_map<const QObject*, Mark>& Marks() {
  static std::unordered_map<const QObject*, Mark> marks;
  return marks;
}

QString& Hint() {
  static QString hint = QStringLiteral("%1");
  return hint;
}

QString TipFor(const Mark& mark) {
  const QString text = Hint().arg(mark.Held);
  return mark.DesignedTip.isEmpty() ? text : mark.DesignedTip + QLatin1Char('\n') + text;
}

}  // namespace

void MarkUnshownValue(QWidget* control, const QString& held) {
  if (!control) return;
  auto found = Marks().find(control);
  // The designed tooltip is read only at the first marking. On a repeat the control already
  // carries the mark's own text, and saving that would lose the original.
  if (found == Marks().end()) {
    Mark mark;
    mark.Control = control;
    mark.DesignedTip = control->toolTip();
    // Mouse events go through to the control; only the edge is painted.
    auto* frame = new QFrame(control);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->setFocusPolicy(Qt::NoFocus);
    frame->setStyleSheet(QStringLiteral("QFrame { border: 2px solid rgb(255, 0, 0); background: transparent; }"));
    mark.Frame = frame;
    mark.Gone = QObject::connect(control, &QObject::destroyed, [](QObject* gone) { Marks().erase(gone); });
    found = Marks().emplace(control, mark).first;
  }
  Mark& mark = found->second;
  mark.Held = held;
  if (mark.Frame) {
    mark.Frame->setGeometry(control->rect());
    mark.Frame->raise();
    mark.Frame->show();
  }
  control->setToolTip(TipFor(mark));
}

void ClearUnshownValue(const QWidget* control) {
  const auto found = control ? Marks().find(control) : Marks().end();
  if (found == Marks().end()) return;
  // Copied because erasing the entry destroys it, while its connection, frame and tooltip are
  // still needed below.
  const Mark mark = found->second;
  Marks().erase(found);
  QObject::disconnect(mark.Gone);
  delete mark.Frame.data();
  mark.Control->setToolTip(mark.DesignedTip);
}

QString UnshownValueOf(const QWidget* control) {
  const auto found = Marks().find(control);
  return found == Marks().end() ? QString() : found->second.Held;
}

void SetUnshownValueHint(const QString& hint) {
  Hint() = hint;
  for (const auto& [key, mark] : Marks()) mark.Control->setToolTip(TipFor(mark));
}

void ShowValue(QSpinBox* edit, int value) {
  if (!edit) return;
  edit->setValue(value);
  if (value < edit->minimum() || value > edit->maximum())
    MarkUnshownValue(edit, edit->locale().toString(value) + edit->suffix());
  else
    ClearUnshownValue(edit);
}

void ShowValue(QDoubleSpinBox* edit, double value) {
  if (!edit) return;
  // The box rounds and clamps. With one decimal and a maximum of 100.0 the slack is 0.05, so
  // 100.04 counts as shown and 100.1 is marked.
  edit->setValue(value);
  // Within half of the last decimal shown, the box shows the value.
  const double slack = 0.5 * std::pow(10.0, -edit->decimals());
  if (value < edit->minimum() - slack || value > edit->maximum() + slack)
    MarkUnshownValue(edit, edit->textFromValue(value) + edit->suffix());
  else
    ClearUnshownValue(edit);
}

void ShowValue(QTimeEdit* picker, int seconds) {
  if (!picker) return;
  // Clamped first, because addSecs wraps around midnight: -5 would become 23:59:55 instead of
  // 00:00.
  picker->setTime(QTime(0, 0).addSecs(std::clamp(seconds, 0, kLastPickerSecond)));
  if (seconds < 0 || seconds > kLastPickerSecond) {
    // Sign and size are split so that / and % work on a positive number: -5 gives -00:05, and 3700
    // gives 61:40 while the picker stands at 59:59.
    const int whole = std::abs(seconds);
    MarkUnshownValue(picker, QStringLiteral("%1%2:%3")
                                 .arg(seconds < 0 ? QStringLiteral("-") : QString())
                                 .arg(whole / 60, 2, 10, QLatin1Char('0'))
                                 .arg(whole % 60, 2, 10, QLatin1Char('0')));
  } else {
    ClearUnshownValue(picker);
  }
}

void ShowValue(QComboBox* list, int index) {
  if (!list) return;
  // A negative index is marked as well. In a list of four items, index 4 selects nothing and the
  // tooltip names 4, counted from zero.
  const bool shown = index >= 0 && index < list->count();
  list->setCurrentIndex(shown ? index : -1);
  if (shown)
    ClearUnshownValue(list);
  else
    MarkUnshownValue(list, list->locale().toString(index));
}

}  // namespace qel
