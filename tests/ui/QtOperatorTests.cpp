// The Qt operator: the boxes it raises (caption, icon, buttons, default
// button) and what each answer returns. Each box is inspected and answered
// from inside its own modal loop.
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "QELLanguages.h"
#include "QtOperator.h"

using namespace qel;

namespace {
// What a test saw of one message box, copied while the box is open so that it can be compared
// after the modal call has returned. The initial values stand for no box seen: an empty title or
// NoIcon then fails the comparisons.
struct Seen {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Default = QMessageBox::NoButton;
};

// Runs `call` while answering the first message box it opens with `answer`
// (NoButton: close the box with Escape).
template <typename Call>
Seen Answer(QMessageBox::StandardButton answer, Call call) {
  Seen seen;
  // The timer must be queued before call(), since call() blocks in the box's modal loop and it is
  // that loop which fires it. The lambda refers to locals of this frame, so `call` has to run an
  // event loop before it returns.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
            box->standardButton(box->defaultButton())};
    // Escape takes the path of a user dismissing the box: with a Cancel button present Qt treats
    // it as Cancel, which is why the "closed" rows expect false.
    if (answer == QMessageBox::NoButton)
      QTest::keyClick(box, Qt::Key_Escape);
    else
      box->button(answer)->click();
  });
  call();
  return seen;
}
}  // namespace

class QtOperatorTests : public QObject {
  Q_OBJECT

 private slots:
  void messageBoxes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    // Kind and icon travel as int, a type QTest columns take without a metatype declaration;
    // messageBoxes() casts the kind back to BoxKind and compares the icon as an int.
    QTest::newRow("error") << static_cast<int>(BoxKind::Error) << "Error" << static_cast<int>(QMessageBox::Critical);
    QTest::newRow("warning") << static_cast<int>(BoxKind::Warning) << "Warning" << static_cast<int>(QMessageBox::Warning);
    QTest::newRow("information") << static_cast<int>(BoxKind::Information) << "Information"
                                 << static_cast<int>(QMessageBox::Information);
  }
  void messageBoxes() {
    QFETCH(int, kind);
    QFETCH(QString, title);
    QFETCH(int, icon);
    QELLanguages texts;
    QtOperator op(texts);
    const Seen seen = Answer(QMessageBox::Ok, [&] { op.ShowMessage(static_cast<BoxKind>(kind), "Download failed. Try again..."); });
    QCOMPARE(seen.Title, title);
    QCOMPARE(seen.Text, QStringLiteral("Download failed. Try again..."));
    QCOMPARE(static_cast<int>(seen.Icon), icon);
    QCOMPARE(seen.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void captionsComeFromTheTextTable() {
    QELLanguages texts;
    // The replaced header has to turn up as the caption: "Hata" instead of "Error" for the same
    // box kind, which a fixed caption would fail.
    texts.SetText(Txt::dialog_errorheader, "Hata");
    QtOperator op(texts);
    QCOMPARE(Answer(QMessageBox::Ok, [&] { op.ShowMessage(BoxKind::Error, "x"); }).Title, QStringLiteral("Hata"));
  }

  void questions_data() {
    QTest::addColumn<bool>("okCancel");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("result");
    QTest::newRow("Yes") << false << static_cast<int>(QMessageBox::Yes) << true;
    QTest::newRow("Cancel") << false << static_cast<int>(QMessageBox::Cancel) << false;
    QTest::newRow("closed") << false << static_cast<int>(QMessageBox::NoButton) << false;
    QTest::newRow("OK") << true << static_cast<int>(QMessageBox::Ok) << true;
    QTest::newRow("OK/Cancel: Cancel") << true << static_cast<int>(QMessageBox::Cancel) << false;
    QTest::newRow("OK/Cancel: closed") << true << static_cast<int>(QMessageBox::NoButton) << false;
  }
  void questions() {
    QFETCH(bool, okCancel);
    QFETCH(int, answer);
    QFETCH(bool, result);
    QELLanguages texts;
    QtOperator op(texts);
    // Starts as the opposite of the expected answer, so the comparison passes only if the
    // operator's return value was really stored.
    bool answered = !result;
    const Seen seen = Answer(static_cast<QMessageBox::StandardButton>(answer), [&] {
      answered = okCancel ? op.AskOkCancel("Enter 1. Password:") : op.AskYesCancel("There is unsaved data.");
    });
    QCOMPARE(answered, result);
    QCOMPARE(seen.Title, QStringLiteral("Warning"));
    QCOMPARE(seen.Icon, QMessageBox::Warning);
    QCOMPARE(seen.Buttons, (okCancel ? QMessageBox::Ok : QMessageBox::Yes) | QMessageBox::Cancel);
    QCOMPARE(seen.Default, QMessageBox::Cancel);
  }

  void inputBox_data() {
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("OK") << true << "4711" << "4711";
    // An accepted empty text and a cancelled one look alike from InputBox, both ""; the
    // has_value() check on InputBoxOrCancel is what separates them.
    QTest::newRow("OK on an empty text") << true << "" << "";
    QTest::newRow("Cancel") << false << "4711" << "";
  }
  // InputBox gives the empty text for a Cancel; InputBoxOrCancel nothing.
  void inputBox() {
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QELLanguages texts;
    QtOperator op(texts);
    QString title, label;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      title = dialog->windowTitle();
      label = dialog->labelText();
      dialog->setTextValue(typed);
      accept ? dialog->accept() : dialog->reject();
    });
    const std::string text = op.InputBox("Calibration", "Enter 1. Password:", "");
    QCOMPARE(QString::fromStdString(text), result);
    QCOMPARE(title, QStringLiteral("Calibration"));
    QCOMPARE(label, QStringLiteral("Enter 1. Password:"));

    QString offered;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // Read before setTextValue() overwrites it; otherwise the check would see the typed text and
      // not the "12" passed in.
      offered = dialog->textValue();
      dialog->setTextValue(typed);
      accept ? dialog->accept() : dialog->reject();
    });
    const std::optional<std::string> answer = op.InputBoxOrCancel("Module Address", "Address:", "12");
    QCOMPARE(offered, QStringLiteral("12"));
    QCOMPARE(answer.has_value(), accept);
    if (answer) QCOMPARE(QString::fromStdString(*answer), typed);
  }

  void statusLabel() {
    QELLanguages texts;
    QtOperator op(texts);
    QWidget window;
    auto* label = new QLabel(&window);
    // An explicitly hidden child stays hidden when its parent is shown, so the label can become
    // visible later only through the operator.
    label->hide();
    window.show();
    op.SetStatusText("ignored before binding");
    op.BindWindow(&window, label);
    op.SetStatusText("Trying to connect to device...");
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Trying to connect to device..."));
    op.SetStatusText("");
    QVERIFY(label->isHidden());
  }

  // A slow check (a service code against its hash) runs while the window goes
  // on painting under a busy cursor: a timer of the window fires during the
  // check, which waits for it (up to ten seconds, then gives up: false).
  void busyCheckKeepsTheWindowPainting() {
    QELLanguages texts;
    QtOperator op(texts);
    QWidget window;
    window.show();
    // Atomic because the timer sets it on the window's thread while the check polls it in a
    // sleeping loop, which would keep the timer from firing if both shared a thread.
    std::atomic<bool> painted{false};
    const QCursor* cursorDuring = nullptr;
    Qt::CursorShape shapeDuring = Qt::ArrowCursor;
    QTimer::singleShot(20, &window, [&] {
      cursorDuring = QGuiApplication::overrideCursor();
      // The shape is copied now because the override cursor is gone once RunBusy() returns;
      // afterwards the pointer is only compared with null.
      if (cursorDuring) shapeDuring = cursorDuring->shape();
      window.repaint();
      painted = true;
    });
    const bool answer = op.RunBusy([&] {
      for (int i = 0; i < 1000 && !painted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return painted.load();
    });
    QVERIFY2(answer, "the window did not run while the check ran");
    QVERIFY(cursorDuring != nullptr);
    QCOMPARE(shapeDuring, Qt::WaitCursor);
    // The busy cursor must be taken off again, or the application would keep showing it after the
    // check.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // The check's false comes back too, so the true above is not a constant result.
    QVERIFY(!op.RunBusy([] { return false; }));
  }
};

// QTEST_MAIN supplies the QApplication the boxes and labels need. The .moc is included here
// because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(QtOperatorTests)
#include "QtOperatorTests.moc"
