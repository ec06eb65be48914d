/*
 * Shows a bounded log of text lines in a scroll area, painting the lines in sight and letting
 * whole lines be selected and copied. Sequence numbers name a line for as long as the log holds
 * it, while an index counts from the oldest line held and shifts when lines drop out. Appending
 * stores the line and queues one Sync, which sets the scroll range and top line and then scrolls
 * or repaints the picture. Lines are shaped on demand into a small cache whose row counts serve
 * scrolling, hit tests and painting alike. Key, mouse and paint handling run a pending Sync first,
 * so they work on current positions.
 */
#include "TrafficLogView.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>

namespace qel {

namespace {
constexpr int kMargin = 4;  // around the text, as a memo's document margin
// Any run of up to this many consecutive lines falls into different cache slots, so the lines of
// one screen do not push each other out.
constexpr size_t kShapedLines = 256;  // more than a screen's height of lines

// The length is passed along because a view need not end in a null character.
QString TextOf(std::string_view line) { return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())); }
}  // namespace

TrafficLogView::TrafficLogView(QWidget* parent)
    : QAbstractScrollArea(parent), ring(kMaxLogLines), shaped(kShapedLines) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // long lines wrap
  viewport()->setCursor(Qt::IBeamCursor);
  // At least 1, since row positions and band heights are multiples of it.
  lineHeight = std::max(1, fontMetrics().lineSpacing());
  LoadAsciiFont();
  topSeq = ring.FirstSeq();

  // An action with a key is added to the widget so that the shortcut works while the focus is in
  // the view, without the menu being open. UnknownKey means menu only, and a null slot leaves the
  // connection to the caller.
  const auto makeAction = [this](QKeySequence::StandardKey key, void (TrafficLogView::*slot)()) {
    auto* action = new QAction(this);
    if (key != QKeySequence::UnknownKey) {
      action->setShortcut(key);
      action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(action);
    }
    if (slot) connect(action, &QAction::triggered, this, slot);
    return action;
  };
  copyAction = makeAction(QKeySequence::Copy, nullptr);
  // Copy is const, so its address does not fit makeAction's slot type; a lambda calls it instead.
  connect(copyAction, &QAction::triggered, this, [this] { Copy(); });
  selectAllAction = makeAction(QKeySequence::SelectAll, &TrafficLogView::SelectAll);
  saveAsAction = makeAction(QKeySequence::UnknownKey, nullptr);
}

TrafficLogView::~TrafficLogView() = default;

// ---------------------------------------------------------------------------
// Lines in and out
// ---------------------------------------------------------------------------

void TrafficLogView::AppendLine(const std::string& line) {
  ring.Append(line);
  // A hidden view catches up when it is shown.
  if (isVisible()) ScheduleSync();
}

void TrafficLogView::Clear() {
  ring.Clear();
  // -1 stands for no selection and no cursor, as sequence numbers start at 0 or above.
  anchorSeq = cursorSeq = -1;
  following = true;
  topSeq = ring.FirstSeq();
  // The old picture shares nothing with the emptied log, so the next Sync must repaint it all
  // rather than scroll it.
  wholeView = true;
  if (isVisible()) ScheduleSync();
}

QString TrafficLogView::toPlainText() const { return TextOf(ring.Join(0, ring.Size())); }

// Turns the anchor and cursor, in either order, into indexes from first to last, cut down to the
// lines still held. With the oldest line at 100, anchor 95 and cursor 103 give 0 to 3. On false
// both outputs keep the caller's values, which paintEvent relies on.
bool TrafficLogView::SelectionRange(int& first, int& last) const {
  if (anchorSeq < 0 || ring.Empty()) return false;
  const auto firstSeq = static_cast<int64_t>(ring.FirstSeq());
  const int64_t lo = std::min(anchorSeq, cursorSeq), hi = std::max(anchorSeq, cursorSeq);
  if (hi < firstSeq) return false;  // every selected line has left the log
  first = static_cast<int>(std::max(lo, firstSeq) - firstSeq);
  last = static_cast<int>(std::min<int64_t>(hi - firstSeq, static_cast<int64_t>(ring.Size()) - 1));
  return true;
}

QString TrafficLogView::SelectedText() const {
  int first = 0, last = 0;
  if (!SelectionRange(first, last)) return {};
  return TextOf(ring.Join(static_cast<size_t>(first), static_cast<size_t>(last - first + 1)));
}

// Out-of-range indexes are clamped. The anchor is set first because MoveCursorTo, called to
// extend, moves the cursor alone and brings it into sight.
void TrafficLogView::SelectLines(int first, int last) {
  if (ring.Empty()) return;
  const int maxIndex = static_cast<int>(ring.Size()) - 1;
  anchorSeq = static_cast<int64_t>(ring.FirstSeq()) + std::clamp(first, 0, maxIndex);
  MoveCursorTo(std::clamp(last, 0, maxIndex), true);
}

void TrafficLogView::SelectAll() {
  if (ring.Empty()) return;
  anchorSeq = static_cast<int64_t>(ring.FirstSeq());
  // EndSeq is one past the newest line. The cursor is set directly, not through MoveCursorTo, so
  // selecting everything does not scroll the view.
  cursorSeq = static_cast<int64_t>(ring.EndSeq()) - 1;
  viewport()->update();
}

void TrafficLogView::Copy() const {
  const QString text = SelectedText();
  // Without a selection the clipboard keeps what it held.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

// ---------------------------------------------------------------------------
// Geometry: lines wrap at the view's width
// ---------------------------------------------------------------------------

int TrafficLogView::TextWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

// Puts the rows at multiples of lineHeight instead of their natural heights, so a line's height is
// exactly its row count times lineHeight, as the scrolling and painting sums assume. The loop ends
// when createLine has no text left to place.
void TrafficLogView::LayOut(QTextLayout& layout) const {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.setFont(font());
  layout.beginLayout();
  for (int y = 0;; y += lineHeight) {
    QTextLine row = layout.createLine();
    if (!row.isValid()) break;
    // The width decides how much text this row takes, so it must be set before the next
    // createLine.
    row.setLineWidth(TextWidth());
    row.setPosition(QPointF(0, y));
  }
  layout.endLayout();
}

// Builds the glyph, advance and kerning tables that let AsciiRows skip the text engine. Any early
// return leaves the freshly reset table, and Usable is set last, once all tables are filled.
void TrafficLogView::LoadAsciiFont() {
  static_assert(std::char_traits<char>::length(kFrameCharacters) == kFrameCharacterCount,
                "the glyph table has a place for each frame character");
  ascii = AsciiFont{};
  const QRawFont raw = QRawFont::fromFont(font());
  if (!raw.isValid()) return;
  const QString frameText = QString::fromLatin1(kFrameCharacters);
  const QList<quint32> glyphs = raw.glyphIndexesForString(frameText);
  if (glyphs.size() != frameText.size()) return;
  // Glyph index 0 is the font's missing-glyph mark.
  if (std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end()) return;  // drawn from a fallback font
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
  if (advances.size() != glyphs.size()) return;
  // What the text engine puts between each pair (the font's kerning), taken
  // from a shaped pair once per font.
  const QFontMetricsF metrics(font());
  // Kerning is the pair's measured width less both single advances: a pair 14.5 wide whose
  // characters advance 7.5 each gives -0.5.
  for (qsizetype a = 0; a < frameText.size(); ++a)
    for (qsizetype b = 0; b < frameText.size(); ++b)
      ascii.Kern[static_cast<size_t>(a)][static_cast<size_t>(b)] =
          metrics.horizontalAdvance(QString(frameText[a]) + frameText[b]) - advances[a].x() - advances[b].x();
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    const auto c = static_cast<size_t>(frameText[i].toLatin1() - ' ');
    ascii.Index[c] = static_cast<int8_t>(i);
    ascii.Glyph[static_cast<size_t>(i)] = glyphs[i];
    ascii.Advance[static_cast<size_t>(i)] = advances[i].x();
  }
  ascii.Raw = raw;
  ascii.Usable = true;
}

int TrafficLogView::AsciiFont::IndexOf(char c) const {
  // Bytes of multi-byte UTF-8 characters fail this range test whether char is signed or not, so
  // such a line goes to QTextLayout.
  return c >= ' ' && c <= '~' ? Index[static_cast<size_t>(c - ' ')] : -1;
}

bool TrafficLogView::AsciiFont::Takes(std::string_view line) const {
  return Usable && std::all_of(line.begin(), line.end(), [this](char c) { return IndexOf(c) >= 0; });
}

// Wraps a line into glyph runs, one per row, by adding up table advances. Takes must have accepted
// the line first: an index of -1 would be cast to a huge subscript. An empty line still yields one
// empty row, because the loop body runs once before its test.
std::vector<QGlyphRun> TrafficLogView::AsciiRows(std::string_view line) const {
  const qreal width = TextWidth();
  std::vector<size_t> index(line.size());
  for (size_t i = 0; i < line.size(); ++i) index[i] = static_cast<size_t>(ascii.IndexOf(line[i]));
  // From the start of character i to the start of the next, kerning included.
  const auto step = [&](size_t i) {
    return ascii.Advance[index[i]] + (i + 1 < line.size() ? ascii.Kern[index[i]][index[i + 1]] : 0.0);
  };
  std::vector<QGlyphRun> rows;
  QList<quint32> glyphs;
  QList<QPointF> positions;
  size_t start = 0;
  do {
    // As many characters as fit; spaces may hang past the edge.
    qreal x = 0;
    size_t end = start, lastSpace = std::string_view::npos;
    for (; end < line.size(); ++end) {
      if (line[end] == ' ') lastSpace = end;
      else if (x + ascii.Advance[index[end]] > width && end > start) break;
      x += step(end);
    }
    // Breaks after the last space when the row has one, else in mid-word. With room for five equal
    // characters, "abc def" stops at "e", goes back to the space and gives "abc " and "def".
    if (end < line.size() && lastSpace != std::string_view::npos && lastSpace >= start) end = lastSpace + 1;
    glyphs.clear();
    positions.clear();
    x = 0;
    for (size_t i = start; i < end; ++i) {
      glyphs << ascii.Glyph[index[i]];
      positions << QPointF(x, 0);
      x += step(i);
    }
    QGlyphRun run;
    run.setRawFont(ascii.Raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    rows.push_back(std::move(run));
    start = end;
  } while (start < line.size());
  return rows;
}

int TrafficLogView::ShapedLine::RowCount() const {
  // An empty line still takes up one row.
  return Layout ? std::max(1, Layout->lineCount()) : std::max<int>(1, static_cast<int>(Rows.size()));
}

const TrafficLogView::ShapedLine& TrafficLogView::Shaped(int index) const {
  if (shapedWidth != TextWidth()) {
    // Every row break depends on the width, so a new width voids all slots; UINT64_MAX marks a
    // slot as holding no line.
    for (ShapedLine& line : shaped) line.Seq = UINT64_MAX;
    shapedWidth = TextWidth();
  }
  const uint64_t seq = ring.FirstSeq() + static_cast<uint64_t>(index);
  ShapedLine& line = shaped[seq % shaped.size()];
  if (line.Seq != seq) {
    const std::string_view text = ring.Line(static_cast<size_t>(index));
    // Both forms are cleared because RowCount and paintEvent choose by whether Layout is set.
    line.Layout.reset();
    line.Rows.clear();
    if (ascii.Takes(text)) {
      line.Rows = AsciiRows(text);
    } else {
      line.Layout = std::make_unique<QTextLayout>(TextOf(text));
      LayOut(*line.Layout);
    }
    line.Seq = seq;
  }
  return line;
}

int TrafficLogView::RowsOf(int index) const { return Shaped(index).RowCount(); }

// Finds the scroll maximum by adding up heights from the newest line backwards. With 50 one-row
// lines of 16 pixels and 100 usable, six fit (96), the seventh makes 112 at index 43, and the
// result is 44. The clamp covers an empty log (0) and a last line taller than the view, which
// becomes the top line itself.
int TrafficLogView::LastTopLine() const {
  const int height = viewport()->height() - kMargin;
  int used = 0;
  int index = static_cast<int>(ring.Size()) - 1;
  for (; index >= 0; --index) {
    used += RowsOf(index) * lineHeight;
    if (used > height) break;
  }
  return std::clamp(index + 1, 0, std::max(0, static_cast<int>(ring.Size()) - 1));
}

// Counts the lines wholly in sight from the top line on. It is at least 1, so paging and dragging
// still move when one line overfills the view.
int TrafficLogView::VisibleLineCount() const {
  const int height = viewport()->height() - kMargin;
  int used = 0, n = 0;
  for (int index = TopLine(); index < static_cast<int>(ring.Size()); ++index, ++n) {
    used += RowsOf(index) * lineHeight;
    if (used > height) break;
  }
  return std::max(1, n);
}

// The scroll bar counts in whole lines, not pixels, so its value is the index of the top line.
int TrafficLogView::TopLine() const { return verticalScrollBar()->value(); }

// A y above the text gives the top line and a y below it the last line; -1 is returned for an
// empty log alone.
int TrafficLogView::LineAt(int y) const {
  if (ring.Empty()) return -1;
  const int size = static_cast<int>(ring.Size());
  int top = kMargin;
  for (int index = TopLine(); index < size; ++index) {
    top += RowsOf(index) * lineHeight;
    if (y < top) return index;
  }
  return size - 1;
}

// ---------------------------------------------------------------------------
// Scrolling: follow the end, or stay on the lines being read
// ---------------------------------------------------------------------------

void TrafficLogView::ScheduleSync() {
  if (syncPending) return;
  syncPending = true;
  // Queued, so a burst of appended lines costs one Sync. The flag is tested again on arrival
  // because a direct Sync may have done the work already.
  QMetaObject::invokeMethod(this, [this] { if (syncPending) Sync(); }, Qt::QueuedConnection);
}

void TrafficLogView::Sync() {
  syncPending = false;
  const int maxTop = LastTopLine();
  const auto firstSeq = ring.FirstSeq();
  const int top = following || topSeq < firstSeq ? (following ? maxTop : 0)
                                                 : std::min(static_cast<int>(topSeq - firstSeq), maxTop);
  const uint64_t oldTopSeq = topSeq, oldEndSeq = shownEndSeq;
  QScrollBar* bar = verticalScrollBar();
  // Changing the bar calls scrollContentsBy, which would take this for the user's scrolling and
  // overwrite following and topSeq.
  syncing = true;
  bar->setRange(0, maxTop);
  bar->setValue(top);
  syncing = false;
  topSeq = firstSeq + static_cast<uint64_t>(top);
  shownEndSeq = ring.EndSeq();
  // Comes after setValue, because VisibleLineCount starts from the bar's value.
  bar->setPageStep(VisibleLineCount());
  // Reading back with the view full: the new lines are out of sight.
  if (!following && topSeq == oldTopSeq && top < maxTop && !wholeView) return;
  if (wholeView || !ScrollUpTo(oldTopSeq, oldEndSeq)) viewport()->update();
  wholeView = false;
}

// Moves the pixels already painted and repaints the strip that is new. Returns false when the old
// picture cannot be reused, and Sync then repaints the whole view.
bool TrafficLogView::ScrollUpTo(uint64_t oldTopSeq, uint64_t oldEndSeq) {
  // Then every line from the old top to the old end was in sight.
  if (!following || oldTopSeq < ring.FirstSeq() || topSeq < oldTopSeq || topSeq > oldEndSeq ||
      oldEndSeq > ring.EndSeq())
    return false;
  const auto rows = [this](uint64_t seq) { return RowsOf(static_cast<int>(seq - ring.FirstSeq())); };
  // dy is the height of the lines that left at the top, oldBottom where the old text ended. With
  // 16-pixel rows, old top 10, new top 12 and old end 20, dy is 32 and oldBottom 164, so painting
  // starts at 132.
  int dy = 0, oldBottom = kMargin;
  for (uint64_t seq = oldTopSeq; seq < topSeq; ++seq) dy += rows(seq) * lineHeight;
  for (uint64_t seq = oldTopSeq; seq < oldEndSeq; ++seq) oldBottom += rows(seq) * lineHeight;
  const int width = viewport()->width(), height = viewport()->height();
  // Nothing of the old text would remain in sight.
  if (dy >= height - kMargin) return false;
  if (dy > 0) {
    viewport()->scroll(0, -dy);
    viewport()->update(0, 0, width, kMargin);  // what moved into the top margin
  }
  const int newRows = std::min(oldBottom - dy, height);
  if (oldEndSeq != ring.EndSeq()) viewport()->update(0, newRows, width, height - newRows);
  return true;
}

void TrafficLogView::scrollContentsBy(int, int) {
  if (syncing) return;  // Sync paints what moved
  QScrollBar* bar = verticalScrollBar();
  topSeq = ring.FirstSeq() + static_cast<uint64_t>(bar->value());
  // Reaching the bottom resumes following and leaving it stops that: with a maximum of 44, a value
  // of 44 follows and 43 stays put.
  following = bar->value() == bar->maximum();
  viewport()->update();
}

void TrafficLogView::ScrollToTop(int index) {
  // A pending Sync would still have to set the range, and the bar limits the value to the range it
  // has now.
  if (syncPending) Sync();
  verticalScrollBar()->setValue(index);
}

// Scrolls as little as needed: a line above the view becomes the top line, one below it the last
// line in full sight, and one already in sight leaves the view alone.
void TrafficLogView::EnsureVisible(int index) {
  if (syncPending) Sync();
  if (index < TopLine()) {
    ScrollToTop(index);
    return;
  }
  // The top line at which `index` is the last one fully in sight.
  const int height = viewport()->height() - kMargin;
  int used = 0, top = index;
  for (; top >= 0; --top) {
    used += RowsOf(top) * lineHeight;
    if (used > height) break;
  }
  // The loop stops one line too far up, hence the + 1. A line taller than the view stops it at
  // once, and the min then makes that line the top.
  top = std::min(top + 1, index);
  if (top > TopLine()) ScrollToTop(top);
}

void TrafficLogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width can wrap every line differently, so old pixels are no use. topSeq keeps the line
  // being read on top.
  wholeView = true;
  ScheduleSync();
}

void TrafficLogView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  wholeView = true;
  // Run directly, since lines added while the view was hidden scheduled nothing.
  Sync();
}

void TrafficLogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    lineHeight = std::max(1, fontMetrics().lineSpacing());
    LoadAsciiFont();
    // TextWidth is at least 1, so -1 never matches and the next Shaped call voids the cache.
    shapedWidth = -1;  // laid out in the old font
    wholeView = true;
    ScheduleSync();
  }
}

// ---------------------------------------------------------------------------
// Painting: the lines in sight only
// ---------------------------------------------------------------------------

void TrafficLogView::paintEvent(QPaintEvent* event) {
  if (syncPending) {
    wholeView = true;  // no scrolling inside a paint
    Sync();
  }
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& pal = palette();
  // An empty range, so no line counts as selected if SelectionRange returns false.
  int selFirst = 0, selLast = -1;
  SelectionRange(selFirst, selLast);
  const int cursor = cursorSeq >= static_cast<int64_t>(ring.FirstSeq())
                         ? static_cast<int>(cursorSeq - static_cast<int64_t>(ring.FirstSeq()))
                         : -1;
  const int width = viewport()->width(), height = viewport()->height();
  int y = kMargin;
  for (int index = TopLine(); index < static_cast<int>(ring.Size()) && y < height; ++index) {
    const bool selected = index >= selFirst && index <= selLast;
    const ShapedLine& line = Shaped(index);
    const int rows = line.RowCount();
    const QRect band(0, y, width, rows * lineHeight);
    if (!event->region().intersects(band)) {  // a scroll repaints the new rows only
      // Skipped lines must still move y on, or the lines below would be drawn too high.
      y += band.height();
      continue;
    }
    if (selected) painter.fillRect(band, pal.brush(QPalette::Highlight));
    painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    if (line.Layout) {
      line.Layout->draw(&painter, QPointF(kMargin, y));
    } else {
      for (int r = 0; r < static_cast<int>(line.Rows.size()); ++r)
        painter.drawGlyphRun(QPointF(kMargin, y + r * lineHeight + ascii.Raw.ascent()), line.Rows[static_cast<size_t>(r)]);
    }
    if (index == cursor && hasFocus()) {
      painter.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
      // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so it is
      // shrunk to stay inside the band.
      painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
    y += band.height();
  }
}

// ---------------------------------------------------------------------------
// Selection with the mouse and the keyboard
// ---------------------------------------------------------------------------

void TrafficLogView::MoveCursorTo(int index, bool extend) {
  if (ring.Empty()) return;
  index = std::clamp(index, 0, static_cast<int>(ring.Size()) - 1);
  cursorSeq = static_cast<int64_t>(ring.FirstSeq()) + index;
  // An anchor whose line has left the log cannot be extended from, so the selection starts anew at
  // the cursor.
  if (!extend || anchorSeq < static_cast<int64_t>(ring.FirstSeq())) anchorSeq = cursorSeq;
  EnsureVisible(index);
  viewport()->update();
}

void TrafficLogView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return Copy();
  if (event->matches(QKeySequence::SelectAll)) return SelectAll();
  if (ring.Empty()) return QAbstractScrollArea::keyPressEvent(event);
  if (syncPending) Sync();
  const auto firstSeq = static_cast<int64_t>(ring.FirstSeq());
  // With no cursor, or one whose line has left the log, the keys start from the top line in sight.
  const int current = cursorSeq >= firstSeq ? static_cast<int>(cursorSeq - firstSeq) : TopLine();
  const bool extend = event->modifiers() & Qt::ShiftModifier;
  const int page = VisibleLineCount();
  int target = 0;
  switch (event->key()) {
    case Qt::Key_Up: target = current - 1; break;
    case Qt::Key_Down: target = current + 1; break;
    case Qt::Key_PageUp: target = current - page; break;
    case Qt::Key_PageDown: target = current + page; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = static_cast<int>(ring.Size()) - 1; break;
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  MoveCursorTo(target, extend);
}

void TrafficLogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  if (syncPending) Sync();
  const int index = LineAt(event->position().toPoint().y());
  // A plain click sets both anchor and cursor; with Shift the anchor stays and the selection grows
  // or shrinks to the clicked line.
  if (index >= 0) MoveCursorTo(index, event->modifiers() & Qt::ShiftModifier);
}

void TrafficLogView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || ring.Empty()) return QAbstractScrollArea::mouseMoveEvent(event);
  if (syncPending) Sync();
  const int y = event->position().toPoint().y();
  // Dragging past the top or the bottom scrolls a line at a time.
  int index = y < 0 ? TopLine() - 1 : LineAt(y);
  // This is the first line not wholly in sight, so EnsureVisible has to scroll down to it.
  if (y >= viewport()->height()) index = TopLine() + VisibleLineCount();
  MoveCursorTo(index, true);
}

void TrafficLogView::contextMenuEvent(QContextMenuEvent* event) {
  int first = 0, last = 0;
  copyAction->setEnabled(SelectionRange(first, last));
  selectAllAction->setEnabled(!ring.Empty());
  QMenu menu(this);
  menu.addAction(copyAction);
  menu.addAction(selectAllAction);
  menu.addSeparator();
  menu.addAction(saveAsAction);
  menu.exec(event->globalPos());
  // The keys work whatever the menu showed.
  copyAction->setEnabled(true);
  // A disabled action ignores its shortcut too, and lines may arrive after the menu has closed.
  selectAllAction->setEnabled(true);
}

}  // namespace qel
