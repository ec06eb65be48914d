// The Messages log: a view over the ring of the newest lines. Selection and
// copy, following the end, Clear and "Save log as..." as the user meets them.
#include <QAbstractButton>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>
#include <deque>
#include <vector>
#include <optional>
#include <string>

#include "FileDialogs.h"
#include "TrafficLogView.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

QString LineText(int n) { return QStringLiteral("line %1").arg(n); }

// A view of the window's memo size, shown, holding lines "line 0" .. "line count-1".
struct View {
  TrafficLogView Log;
  explicit View(int count, QSize size = QSize(985, 578)) {
    Log.resize(size);
    Log.show();
    Append(0, count);
  }
  void Append(int from, int count) {
    for (int n = from; n < from + count; ++n) Log.AppendLine(LineText(n).toStdString());
    QCoreApplication::processEvents();
  }
  QString Top() const {
    const std::string_view line = Log.Lines().Line(static_cast<size_t>(Log.TopLine()));
    return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  }
  // The viewport point in the middle of the row-th line from the top.
  QPoint RowPoint(int row) const {
    const int h = Log.fontMetrics().lineSpacing();
    return QPoint(40, 4 + row * h + h / 2);
  }
  void Click(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(Log.viewport(), Qt::LeftButton, modifiers, RowPoint(row));
  }
};

QString Lines(int first, int last) {
  QStringList lines;
  for (int n = first; n <= last; ++n) lines << LineText(n);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

class TrafficLogViewTests : public QObject {
  Q_OBJECT

 private slots:
  // 100,037 lines: the ring's storage wraps between "line 99999" and "line
  // 100000"; the selection spans it, made in each way a user makes one.
  void selectionCopiesLinesAcrossTheWrapPoint_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("click, shift+click, Ctrl+C") << "mouse";
    QTest::newRow("click, drag, context menu Copy") << "drag";
    QTest::newRow("click, shift+down, Ctrl+C") << "keys";
  }
  void selectionCopiesLinesAcrossTheWrapPoint() {
    QFETCH(QString, how);
    View v(TrafficLogView::kMaxLogLines + 37);
    QCOMPARE(v.Log.Lines().Size(), size_t{100000});
    QCOMPARE(v.Log.Lines().Line(0), std::string_view("line 37"));
    v.Log.verticalScrollBar()->setValue(99997 - 37);  // "line 99997" at the top
    QCOMPARE(v.Top(), LineText(99997));
    QGuiApplication::clipboard()->clear();

    v.Click(0);
    if (how == QLatin1String("mouse")) {
      v.Click(6, Qt::ShiftModifier);
      QTest::keyClick(&v.Log, Qt::Key_C, Qt::ControlModifier);
    } else if (how == QLatin1String("drag")) {
      QTest::mousePress(v.Log.viewport(), Qt::LeftButton, {}, v.RowPoint(0));
      QMouseEvent drag(QEvent::MouseMove, v.RowPoint(6), v.Log.viewport()->mapToGlobal(v.RowPoint(6)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(v.Log.viewport(), &drag);
      QTest::mouseRelease(v.Log.viewport(), Qt::LeftButton, {}, v.RowPoint(6));
      v.Log.CopyAction()->trigger();
    } else {
      for (int i = 0; i < 6; ++i) QTest::keyClick(&v.Log, Qt::Key_Down, Qt::ShiftModifier);
      QTest::keyClick(&v.Log, Qt::Key_C, Qt::ControlModifier);
    }
    QCOMPARE(v.Log.SelectedText(), Lines(99997, 100003));
    QCOMPARE(QGuiApplication::clipboard()->text(), Lines(99997, 100003));
    QCOMPARE(v.Top(), LineText(99997));  // selecting does not move the view

    // Lines arriving meanwhile push the oldest out; the selection holds its lines.
    v.Append(100037, 500);
    QCOMPARE(v.Log.SelectedText(), Lines(99997, 100003));
  }

  void selectAllCopiesTheWholeLogAndLosesLinesAsTheyLeave() {
    View v(12, QSize(400, 120));
    v.Log.SelectAllAction()->trigger();
    QCOMPARE(v.Log.SelectedText(), Lines(0, 11));
    QTest::keyClick(&v.Log, Qt::Key_Up);  // a single line again
    QCOMPARE(v.Log.SelectedText(), LineText(10));
    QTest::keyClick(&v.Log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&v.Log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), Lines(0, 11));
    v.Append(12, TrafficLogView::kMaxLogLines);  // every selected line leaves the ring
    QCOMPARE(v.Log.SelectedText(), QString());
    v.Log.CopyAction()->trigger();  // nothing selected: the clipboard keeps what it had
    QCOMPARE(QGuiApplication::clipboard()->text(), Lines(0, 11));
  }

  void followsTheEndUntilTheUserReadsBack() {
    View v(100, QSize(400, 200));
    QVERIFY(v.Log.FollowsEnd());
    const int perPage = v.Log.verticalScrollBar()->pageStep();
    QVERIFY(perPage > 3);
    QCOMPARE(v.Log.TopLine(), 100 - perPage);  // the newest line at the bottom

    v.Append(100, 20);
    QCOMPARE(v.Log.TopLine(), 120 - perPage);

    // Reading back: the view stays on the lines being read while new lines
    // arrive, and while the oldest leave the full ring.
    QTest::keyClick(&v.Log, Qt::Key_PageUp);
    QTest::keyClick(&v.Log, Qt::Key_PageUp);
    QVERIFY(!v.Log.FollowsEnd());
    const QString reading = v.Top();
    v.Append(120, 50);
    QCOMPARE(v.Top(), reading);
    v.Append(170, TrafficLogView::kMaxLogLines - 100);
    QCOMPARE(v.Top(), reading);
    QVERIFY(v.Log.TopLine() < 70);

    // Back at the end (Ctrl+End), the view follows again.
    QTest::keyClick(&v.Log, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(v.Log.FollowsEnd());
    v.Append(200000, 5);
    QCOMPARE(v.Log.TopLine(), TrafficLogView::kMaxLogLines - perPage);

    // Long lines wrap: the newest is still wholly in sight at the end.
    const std::string frame = "Rx < " + std::string(400, 'A');
    for (int i = 0; i < 3; ++i) v.Log.AppendLine(frame);
    QCoreApplication::processEvents();
    QVERIFY(v.Log.FollowsEnd());
    QVERIFY(v.Log.TopLine() > TrafficLogView::kMaxLogLines - perPage);
    QCOMPARE(v.Log.TopLine(), v.Log.verticalScrollBar()->maximum());
  }

  // A scan left running fills the log and then pushes a dozen old lines out
  // with every cycle: the lines being read stay where they are, cycle after
  // cycle, until they themselves leave the log.
  void readingBackInAFullLogStaysOnItsLinesWhileOldOnesLeave() {
    const int full = TrafficLogView::kMaxLogLines;
    View v(full, QSize(400, 200));
    QTest::keyClick(&v.Log, Qt::Key_PageUp);
    QTest::keyClick(&v.Log, Qt::Key_PageUp);
    QTest::keyClick(&v.Log, Qt::Key_Up);
    QVERIFY(!v.Log.FollowsEnd());
    const QString reading = v.Top();
    const int readingTop = v.Log.TopLine();
    constexpr int kLinesPerCycle = 12;
    for (int cycle = 1; cycle <= 40; ++cycle) {
      v.Append(full + (cycle - 1) * kLinesPerCycle, kLinesPerCycle);
      QCOMPARE(v.Top(), reading);
      QCOMPARE(v.Log.TopLine(), readingTop - cycle * kLinesPerCycle);
      QVERIFY(!v.Log.FollowsEnd());
    }
  }

  // The ring has already let old lines go when the user starts to read back:
  // the scroll bar counts the lines kept, not every line ever logged, and the
  // line at the top stays while more arrive and more leave.
  void readingBackAfterTheRingOverflowedKeepsTheTopLine_data() {
    QTest::addColumn<int>("overflow");  // lines dropped before the user scrolls
    QTest::newRow("by 1 line") << 1;
    QTest::newRow("by a scan cycle") << 12;
    QTest::newRow("by many") << 60000;
  }
  void readingBackAfterTheRingOverflowedKeepsTheTopLine() {
    QFETCH(int, overflow);
    const int full = TrafficLogView::kMaxLogLines;
    View v(full + overflow, QSize(400, 200));
    QCOMPARE(v.Log.Lines().Line(0), std::string_view(LineText(overflow).toStdString()));
    QTest::keyClick(&v.Log, Qt::Key_PageUp);
    QVERIFY(!v.Log.FollowsEnd());
    const QString reading = v.Top();
    for (int cycle = 0; cycle < 3; ++cycle) {
      v.Append(full + overflow + cycle * 12, 12);
      QCOMPARE(v.Top(), reading);
    }
    // Further back, after more lines left.
    QTest::keyClick(&v.Log, Qt::Key_PageUp);
    const QString further = v.Top();
    QVERIFY(further != reading);
    v.Append(full + overflow + 36, 12);
    QCOMPARE(v.Top(), further);
    QVERIFY(!v.Log.FollowsEnd());
  }

  void linesAppendedWhileHiddenAppearWhenShown() {
    View v(10, QSize(400, 200));
    v.Log.hide();
    v.Append(10, 1000);
    v.Log.show();
    QCoreApplication::processEvents();
    QVERIFY(v.Log.FollowsEnd());
    QCOMPARE(v.Log.TopLine() + v.Log.verticalScrollBar()->pageStep(), 1010);
  }

  // While following the end the view moves the lines in sight up as pixels
  // and paints only the new rows: what the screen then holds must be what a
  // fresh drawing of the view shows, with short lines and with lines that
  // wrap onto several rows, a few lines a cycle as a scan brings them.
  void followingTheEndShowsWhatAFreshDrawingShows_data() {
    QTest::addColumn<int>("padding");
    QTest::newRow("one row a line") << 10;
    QTest::newRow("lines over several rows") << 90;
  }
  void followingTheEndShowsWhatAFreshDrawingShows() {
    QFETCH(int, padding);
    View v(0, QSize(400, 300));
    for (int n = 0, cycle = 0; cycle < 40; ++cycle) {
      for (int k = 0; k < 2 + cycle % 4; ++k, ++n)
        v.Log.AppendLine((LineText(n) + QStringLiteral(" ") + QString(padding + n % 7 * 5, QLatin1Char('x'))).toStdString());
      QCoreApplication::processEvents();
    }
    QVERIFY(v.Log.FollowsEnd());
    QWidget* port = v.Log.viewport();
    const QPoint at = port->mapTo(&v.Log, QPoint());
    const QImage shown = v.Log.screen()
                             ->grabWindow(v.Log.winId(), at.x(), at.y(), port->width(), port->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), fresh.size());
    QVERIFY(shown == fresh);
  }

  // The log lays out plain ASCII lines (all the traffic) from the font's
  // glyph table and other lines with the text engine: either way the view
  // must show what a memo's text layout shows, rows broken at the same
  // places, in both languages.
  void linesLookAsATextLayoutDrawsThem() {
    const std::vector<QString> lines = {
        QStringLiteral("12:"),
        QStringLiteral("Tx > 0B 04 00 00 00 08 F1 62 "),
        QStringLiteral("Rx < ") + QStringLiteral("0B 04 10 00 5A 1C ").repeated(12),
        QStringLiteral("Sens\u00f6r kanal\u0131 okunamad\u0131: ba\u011flant\u0131y\u0131 denetleyin"),
        QStringLiteral("x").repeated(130) + QStringLiteral(" tail"),
        QStringLiteral("0123456789ABCDEF").repeated(6),
        QString(),
        QStringLiteral("Load Sensor Channel Params for CH:1"),
    };
    View v(0, QSize(400, 300));
    for (const QString& line : lines) v.Log.AppendLine(line.toStdString());
    QCoreApplication::processEvents();
    QWidget* port = v.Log.viewport();
    QCOMPARE(v.Log.TopLine(), 0);

    QImage expected(port->size(), QImage::Format_RGB32);
    expected.fill(port->palette().color(QPalette::Base));
    {
      QPainter painter(&expected);
      painter.setFont(v.Log.font());
      painter.setPen(v.Log.palette().color(QPalette::Text));
      const int lineHeight = v.Log.fontMetrics().lineSpacing();
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      int y = 4, rows = 0;
      for (const QString& line : lines) {
        QTextLayout layout(line, v.Log.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (int top = 0;; top += lineHeight) {
          QTextLine row = layout.createLine();
          if (!row.isValid()) break;
          row.setLineWidth(port->width() - 8);
          row.setPosition(QPointF(0, top));
        }
        layout.endLayout();
        layout.draw(&painter, QPointF(4, y));
        y += std::max(1, layout.lineCount()) * lineHeight;
        rows += std::max(1, layout.lineCount());
      }
      QVERIFY2(rows > static_cast<int>(lines.size()) + 2, "the long lines wrap");
    }
    const QImage shown = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), expected.size());
    if (shown != expected) {
      shown.save(QDir::temp().filePath(QStringLiteral("log-shown.png")));
      expected.save(QDir::temp().filePath(QStringLiteral("log-expected.png")));
      QFAIL("the view's drawing differs from the text layout's (pictures in the temporary folder)");
    }
  }

  void clearEmptiesTheLogAndTheSelection() {
    Window w;
    w.NewModel(1);
    auto* log = w.Get<TrafficLogView>(QStringLiteral("DebugMemo"));
    for (int n = 0; n < 300; ++n) w.Form.Link().LogLine(LineText(n).toStdString());
    log->SelectLines(3, 5);
    w.Get<QAbstractButton>(QStringLiteral("BT_ClearDebug"))->click();
    QCOMPARE(log->toPlainText(), QString());
    QCOMPARE(log->SelectedText(), QString());
    QVERIFY(log->FollowsEnd());
    w.Form.Link().LogLine("after");
    QCoreApplication::processEvents();
    QCOMPARE(log->toPlainText(), QStringLiteral("after"));
  }

  // "Save log as..." from the context menu: the whole log as text, one line
  // each; a file that exists is replaced only when the user agrees; a save
  // that fails says so and leaves the log and any earlier file as they were.
  void saveLogAs_data() {
    QTest::addColumn<QString>("name");        // in a scratch folder; "" cancels the dialog
    QTest::addColumn<QString>("existing");    // content of the file before, if any
    QTest::addColumn<int>("answer");          // to the overwrite question: 1 OK, 0 Cancel, -1 not asked
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("written");
    const QStringList none;
    const QString exists = QStringLiteral("OkCancel: File already exists. Overwrite?");
    QTest::newRow("new file") << "traffic.txt" << QString() << -1 << none << true;
    QTest::newRow("no extension typed") << "traffic" << QString() << -1 << none << true;
    QTest::newRow("cancelled dialog") << "" << QString() << -1 << none << false;
    QTest::newRow("overwrite agreed") << "old.txt" << "old\n" << 1 << QStringList{exists} << true;
    QTest::newRow("overwrite refused") << "old.txt" << "old\n" << 0 << QStringList{exists} << false;
    QTest::newRow("missing folder") << "no/such/folder/log.txt" << QString() << -1
                                    << QStringList{QStringLiteral("Error: Error while opening file. Error code = 2")}
                                    << false;
  }
  void saveLogAs() {
    QFETCH(QString, name);
    QFETCH(QString, existing);
    QFETCH(int, answer);
    QFETCH(QStringList, boxes);
    QFETCH(bool, written);
    Window w;
    ScriptedDialogs dialog;
    w.Form.SetFileDialogs(&dialog);
    w.NewModel(1);
    auto* log = w.Get<TrafficLogView>(QStringLiteral("DebugMemo"));
    QCOMPARE(log->SaveAsAction()->text(), QStringLiteral("Save log as..."));
    QCOMPARE(log->CopyAction()->text(), QStringLiteral("Copy"));
    QCOMPARE(log->SelectAllAction()->text(), QStringLiteral("Select All"));

    QTemporaryDir folder;
    const QString path = folder.filePath(name.endsWith(QLatin1String(".txt")) || name.isEmpty() ? name : name + ".txt");
    if (!existing.isNull()) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(existing.toUtf8());
    }
    if (!name.isEmpty()) dialog.Otherwise = folder.filePath(name).toStdString();
    if (answer >= 0) w.Op.Answers.push_back(answer == 1);
    for (int n = 0; n < 3; ++n) w.Form.Link().LogLine(LineText(n).toStdString());
    const QString before = log->toPlainText();

    log->SaveAsAction()->trigger();
    QCOMPARE(QLines(dialog.Kinds), QStringList{"save"});
    QCOMPARE(BoxLines(w.Op), boxes);
    QCOMPARE(log->toPlainText(), before);  // nothing lost from the log
    QFile saved(path);
    if (written) {
      QVERIFY(saved.open(QIODevice::ReadOnly));
      QCOMPARE(QString::fromUtf8(saved.readAll()), Lines(0, 2) + QLatin1Char('\n'));
    } else if (!existing.isNull()) {
      QVERIFY(saved.open(QIODevice::ReadOnly));
      QCOMPARE(QString::fromUtf8(saved.readAll()), existing);
    } else if (!name.isEmpty()) {
      QVERIFY(!saved.exists());
    }
  }
};

QTEST_MAIN(TrafficLogViewTests)
#include "TrafficLogViewTests.moc"
