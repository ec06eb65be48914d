// A value of the record that its control cannot show: a number outside a
// spin box's range, a time beyond the picker's minutes:seconds, an item
// index beyond a list. The control shows what it can (as near as its range
// allows, or no item), the record keeps the value, and the control is
// marked so that the user sees that it does not show what the module or the
// file holds: a red frame around it and a tooltip naming the value held.
// The mark goes when a refresh finds the value in range again or the user
// edits the control (the edit then writes what the control shows).
#pragma once

#include <QString>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;
class QTimeEdit;
class QWidget;

namespace qel {

// Shows the value, marking the control when it cannot show it and
// clearing the mark when it can.
void ShowValue(QSpinBox* edit, int value);
void ShowValue(QDoubleSpinBox* edit, double value);
// Seconds as minutes:seconds; the picker shows 00:00 .. 59:59.
void ShowValue(QTimeEdit* picker, int seconds);
// The item at the index, or no item for an index the list does not have.
void ShowValue(QComboBox* list, int index);

// Marks the control as not showing `held` (the value in the control's own
// notation), or clears its mark.
void MarkUnshownValue(QWidget* control, const QString& held);
void ClearUnshownValue(const QWidget* control);
// The value a marked control does not show; empty when it is not marked.
QString UnshownValueOf(const QWidget* control);

// The tooltip of a marked control, "%1" standing for the value held, in the
// language now chosen: rewrites the tooltips of the controls marked now, and
// marks made later take it.
void SetUnshownValueHint(const QString& hint);

}  // namespace qel
