// Labels whose text changes while the program runs keep the whole text in
// view: counters grow past three digits, titles and readings vary in length.
#pragma once

#include <QString>

class QLabel;

namespace qel {

// Sets the text. A label designed to fit its text (dynamic property
// "autoSize") takes its text's width, anchored on its aligned side; any other
// label keeps its designed width unless the text needs more, and then grows
// about its aligned side or its centre.
void SetLabelText(QLabel* label, const QString& text);

}  // namespace qel
