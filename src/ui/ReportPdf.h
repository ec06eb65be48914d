// The configuration report as a PDF: the report's HTML laid out by Qt's own
// rich-text engine on A4 pages through QPdfWriter, in a font that holds the
// Turkish letters, each page of the editor on a page of its own.
#pragma once

#include <QByteArray>

#include "Report.h"

namespace qel {

QByteArray ReportPdf(const ReportContent& content);

}  // namespace qel
