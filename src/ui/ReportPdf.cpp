#include "ReportPdf.h"

#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace qel {

QByteArray ReportPdf(const ReportContent& content) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(QString::fromStdString(content.Title));
    writer.setCreator(QStringLiteral("Vantoro"));
    QTextDocument document;
    // Lines break between words only: a table column is then at least as
    // wide as its longest word, and no heading is split inside a word.
    QTextOption wrapping = document.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(wrapping);
    // DejaVu Sans and Liberation Sans both hold ş, ğ, ı and İ; the style
    // sheet of the page names them in that order.
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    document.setHtml(QString::fromStdString(ReportHtml(content)));
    // A hair of letter spacing keeps the shaper from joining "fi" and "ff"
    // into ligatures, so the PDF's text reads and searches letter by letter.
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    QTextCharFormat spacing;
    spacing.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    spacing.setFontLetterSpacing(0.02);
    all.mergeCharFormat(spacing);
    document.print(&writer);
  }
  buffer.close();
  return bytes;
}

}  // namespace qel
