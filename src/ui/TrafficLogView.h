// The traffic log on the Messages page (DebugMemo). A watch scan left running
// overnight writes a dozen lines per cycle, so the log keeps its newest lines
// in a ring and this read-only view paints only the lines in sight: an append
// costs the same with a full log as with an empty one, and nothing at all
// beyond storing the line while the Messages page is hidden.
//
// Long lines wrap at the view's width, as in a memo. The user selects whole
// lines with the mouse (drag, Shift+click) or the keyboard (Shift with the
// arrows, Page Up/Down, Home/End), copies them (Ctrl+C, context menu "Copy",
// "Select All") and saves the log to a text file from the context menu. The
// view follows the end while the user is at the end and stays on the lines
// being read when they scrolled back.
#pragma once

#include <QAbstractScrollArea>
#include <QGlyphRun>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Ports.h"
#include "TrafficLogRing.h"

class QAction;
class QTextLayout;

namespace qel {

class TrafficLogView : public QAbstractScrollArea, public TrafficLogSink {
  Q_OBJECT

 public:
  static constexpr int kMaxLogLines = 100000;

  explicit TrafficLogView(QWidget* parent = nullptr);
  ~TrafficLogView() override;

  void AppendLine(const std::string& line) override;
  // Empties the log (the Messages page's Clear).
  void Clear();

  const TrafficLogRing& Lines() const { return ring; }
  // The whole log, lines separated by '\n', as a memo gives it.
  QString toPlainText() const;
  // The selected lines, oldest first, separated by '\n'; empty with no selection.
  QString SelectedText() const;
  // Selects lines first..last (indices into Lines(), either order), the
  // cursor on `last`, and brings it into sight.
  void SelectLines(int first, int last);
  void SelectAll();
  void Copy() const;
  // True while the view keeps the newest line in sight as lines arrive.
  bool FollowsEnd() const { return following; }
  // Index of the line at the top of the view.
  int TopLine() const;

  // The context menu's commands; the window sets their captions and handles
  // "Save log as..." (it asks for the file name).
  QAction* CopyAction() const { return copyAction; }
  QAction* SelectAllAction() const { return selectAllAction; }
  QAction* SaveAsAction() const { return saveAsAction; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int TextWidth() const;
  // Rows the line takes at the current width.
  int RowsOf(int index) const;
  void LayOut(QTextLayout& layout) const;
  // The lines lately in sight, laid out: a scan moves the view on by a few
  // lines a cycle, so each line is laid out once rather than on every scroll
  // and repaint. One slot per sequence number modulo the size; emptied when
  // the width or the font changes.
  struct ShapedLine {
    uint64_t Seq = UINT64_MAX;
    std::unique_ptr<QTextLayout> Layout;  // a line with characters beyond printable ASCII
    std::vector<QGlyphRun> Rows;          // a printable-ASCII line: one glyph run per row
    int RowCount() const;
  };
  // Line `index` laid out at the current width, from the cache when it is there.
  const ShapedLine& Shaped(int index) const;
  // A frame line ("Tx > 0B 04 ...", "Rx < ...", "12:"; a scan writes nine a
  // cycle) broken into rows from the font's glyph table: no shaping, which
  // each new line would otherwise cost. Breaks after the row's last space,
  // or anywhere in a word longer than the row, as the memo's wrapping does.
  std::vector<QGlyphRun> AsciiRows(std::string_view line) const;
  // Reads the glyph table of the view's font. Without one (a character the
  // font lacks, or a font that kerns or joins these characters) every line
  // is shaped.
  void LoadAsciiFont();
  // The top line at which the newest line is just in sight.
  int LastTopLine() const;
  // Brings the scroll bar in line with the ring after appends, clears, resizes.
  void Sync();
  void ScheduleSync();
  // Following the end as lines arrived: moves the lines still in sight up as
  // pixels and has only the rows below them painted. False when the view
  // must be painted whole.
  bool ScrollUpTo(uint64_t oldTopSeq, uint64_t oldEndSeq);
  void ScrollToTop(int index);
  void EnsureVisible(int index);
  // Index of the line under the viewport point (clamped to the kept lines); -1 when empty.
  int LineAt(int y) const;
  int VisibleLineCount() const;
  void MoveCursorTo(int index, bool extend);
  // Selection ends as indices clamped to the kept lines; false when nothing is selected.
  bool SelectionRange(int& first, int& last) const;

  TrafficLogRing ring;
  bool following = true;
  uint64_t topSeq = 0;              // the line at the top while reading back
  int64_t anchorSeq = -1;           // selection: where it started ...
  int64_t cursorSeq = -1;           // ... and the line the keyboard moves
  uint64_t shownEndSeq = 0;         // one past the newest line at the last Sync
  bool wholeView = true;            // resized, cleared, refont: the next Sync paints all
  bool syncPending = false;
  bool syncing = false;
  int lineHeight = 1;
  mutable std::vector<ShapedLine> shaped;
  // The characters of the traffic's frame lines.
  static constexpr const char* kFrameCharacters = "0123456789ABCDEF :<>TRx";
  static constexpr int kFrameCharacterCount = 23;
  struct AsciiFont {
    QRawFont Raw;
    std::array<int8_t, 95> Index = MakeNoIndex();  // for ' ' .. '~': place in kFrameCharacters, or -1
    std::array<quint32, kFrameCharacterCount> Glyph{};
    std::array<qreal, kFrameCharacterCount> Advance{};
    std::array<std::array<qreal, kFrameCharacterCount>, kFrameCharacterCount> Kern{};  // after a, before b
    bool Usable = false;
    int IndexOf(char c) const;
    // The line is made of the frame characters only.
    bool Takes(std::string_view line) const;
    static constexpr std::array<int8_t, 95> MakeNoIndex() {
      std::array<int8_t, 95> none{};
      for (auto& i : none) i = -1;
      return none;
    }
  } ascii;
  mutable int shapedWidth = -1;
  QAction* copyAction;
  QAction* selectAllAction;
  QAction* saveAsAction;
};

}  // namespace qel
