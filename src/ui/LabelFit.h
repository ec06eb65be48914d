// The one rule that keeps every caption of the window in view, in either
// language and whatever text the program sets while it runs: a control
// keeps its designed rectangle while its text fits there; otherwise it grows
// into the free space beside it on its page (sideways first, up to the page's
// edge or the nearest control, then onto further lines) before anything is
// cut. It never grows over another control.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace qel {

// Fits a label, panel, button, radio button or check box to its current
// caption. The first call records the designed rectangle (and whether a
// label wraps); each later call starts again from it, so a shorter text
// takes the control back to its design. A push button's caption keeps the
// margins its style puts around a caption, not only the frame.
void FitCaption(QWidget* control);

// Sets a label's text and fits it. A label designed to fit its text (dynamic
// property "autoSize") takes its text's width, anchored on its aligned side.
void SetLabelText(QLabel* label, const QString& text);

}  // namespace qel
