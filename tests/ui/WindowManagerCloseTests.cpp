// A close from the window manager while a download holds the window: the
// real window with its real modal boxes on an X server (Xvfb), the close
// asked for as a window manager asks it (a WM_DELETE_WINDOW client message)
// while the download's closing box is up. The module is simulated in process
// on a virtual clock.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

#include "QtOperator.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{0};
  std::free(reply);
  return atom;
}

// What a window manager sends when the title bar's close button is clicked,
// on a connection of its own.
void SendCloseRequest(WId window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  QVERIFY(!xcb_connection_has_error(c));
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window);
  event.type = Atom(c, "WM_PROTOCOLS");
  event.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // A checked request waits for the server's answer: a connection closed
  // right after a plain flush may lose the request on the way (seen with
  // Debian 12's Xvfb), and the close would never arrive.
  std::free(xcb_request_check(
      c, xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event))));
  xcb_disconnect(c);
}

// Notes when the program has received the close request for the window
// (before the toolkit acts on it); the toolkit's own client messages do not count.
class ClientMessageSeen : public QAbstractNativeEventFilter {
 public:
  WId Window = 0;
  bool Seen = false;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" ||
        (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
      return false;
    const auto* client = static_cast<xcb_client_message_event_t*>(message);
    if (client->window == Window && client->format == 32) Seen = true;
    return false;
  }
};

// The user at the boxes: reads each box as it comes up, asks the window
// manager to close the main window while the first one is up (and waits
// until the program has that request), then answers each box from a script.
class User : public QObject {
 public:
  User(QWidget& window, std::deque<QMessageBox::StandardButton> answers) : window(window), answers(std::move(answers)) {
    seen.Window = window.winId();
    qApp->installNativeEventFilter(&seen);
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [this] { Look(); });
    timer.start();
  }
  ~User() override { qApp->removeNativeEventFilter(&seen); }
  QStringList Boxes;

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (Boxes.size() == 0 || box != current) {
      current = box;
      Boxes << box->windowTitle() + QStringLiteral(": ") + box->text();
      if (Boxes.size() == 1) {
        SendCloseRequest(window.winId());
        return;
      }
    }
    if (Boxes.size() == 1 && !seen.Seen && waited < kMaxLooks) {
      // The request is still on its way; a request the server lost is sent
      // again, and after a bounded wait the box is answered anyway (the case
      // then fails on the window's state rather than hanging).
      if (++waited % kResendLooks == 0) SendCloseRequest(window.winId());
      return;
    }
    const QMessageBox::StandardButton answer = answers.empty() ? QMessageBox::Ok : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (QAbstractButton* b = box->button(answer)) b->click();
  }
  QWidget& window;
  std::deque<QMessageBox::StandardButton> answers;
  ClientMessageSeen seen;
  QTimer timer;
  QMessageBox* current = nullptr;
  static constexpr int kResendLooks = 25;  // 0.5 s at 20 ms a look
  static constexpr int kMaxLooks = 500;    // 10 s
  int waited = 0;
};

// The simulated module's line at the pace of a slow real one: each read
// takes 100 ms of real time more, so a download lasts long enough (a second
// or two) to be asked to close while it runs.
class SlowPort : public SerialPort {
 public:
  explicit SlowPort(SerialPort& inner) : inner(inner) {}
  bool Open(const std::string& name, const LineSettings& s) override { return inner.Open(name, s); }
  void SetTimeoutMs(int ms) override { inner.SetTimeoutMs(ms); }
  void Purge() override { inner.Purge(); }
  int Write(const uint8_t* b, size_t n) override { return inner.Write(b, n); }
  int Read(uint8_t* b, size_t n) override {
    QThread::msleep(100);
    return inner.Read(b, n);
  }
  void Close() override { inner.Close(); }
  bool IsOpen() const override { return inner.IsOpen(); }

 private:
  SerialPort& inner;
};

}  // namespace

class WindowManagerCloseTests : public QObject {
  Q_OBJECT

 private slots:
  // A closed window ends no event loop of a later case.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

  void closeAskedDuringADownloadIsHonouredAtItsEnd_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("closed");
    const QString done = QStringLiteral("Information: Download successfully completed...");
    const QString question = QStringLiteral("Warning: There is unsaved data. Do you really want to exit program?");
    QTest::newRow("nothing to lose") << false << int(QMessageBox::Ok) << QStringList{done} << true;
    QTest::newRow("edited, Yes") << true << int(QMessageBox::Yes) << QStringList{done, question} << true;
    QTest::newRow("edited, Cancel") << true << int(QMessageBox::Cancel) << QStringList{done, question} << false;
  }
  void closeAskedDuringADownloadIsHonouredAtItsEnd() {
    QFETCH(bool, edited);
    QFETCH(int, answer);
    QFETCH(QStringList, boxes);
    QFETCH(bool, closed);
    QTemporaryDir programDir;
    VirtualClock clock;
    SimulatedModule module(1, 115);
    SimulatedLine line(module, clock);
    SharedState state;
    QELLanguages texts;
    QtOperator op(texts);
    TMainForm form(state, op, texts, line, clock);
    op.BindWindow(&form, form.InfoLabelRef);
    form.SetProgramFile(std::filesystem::path(programDir.path().toStdString()) / "vantoro");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QAction*>(QStringLiteral("MI_HVRA1TP"))->trigger();
    if (edited) form.findChild<QDoubleSpinBox*>(QStringLiteral("FS_HVRSET_1_Channel1"))->setValue(150);
    QCOMPARE(state.UnsavedChanges, edited);

    User user(form, {QMessageBox::Ok, static_cast<QMessageBox::StandardButton>(answer)});
    form.findChild<QAction*>(QStringLiteral("MI_DownloadToDevice"))->trigger();
    AwaitLine(form);

    QCOMPARE(user.Boxes, boxes);
    QCOMPARE(module.Image().SetPair[0].SET_1, int16_t(edited ? 150 : 100));  // the download itself went through
    QCOMPARE(!form.isVisible(), closed);
    QVERIFY(!line.IsOpen());
    QVERIFY(!form.DeviceOperationRunning());
  }

  // The window is free while the download runs on the line: the close
  // reaches it at once, and waits for the download's end.
  void closeAskedWhileADownloadRunsIsHonouredAtItsEnd() {
    QTemporaryDir programDir;
    VirtualClock clock;
    SimulatedModule module(1, 115);
    SimulatedLine simulated(module, clock);
    SlowPort line(simulated);
    SharedState state;
    QELLanguages texts;
    RecordingOperator op;
    op.AttachTexts(&texts);
    TMainForm form(state, op, texts, line, clock);
    form.SetProgramFile(std::filesystem::path(programDir.path().toStdString()) / "vantoro");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.findChild<QAction*>(QStringLiteral("MI_HVRA1TP"))->trigger();
    ClientMessageSeen seen;
    seen.Window = form.winId();
    qApp->installNativeEventFilter(&seen);

    form.findChild<QAction*>(QStringLiteral("MI_DownloadToDevice"))->trigger();
    // Sent again now and then: the server may lose a request (see User).
    bool arrived = false;
    for (int attempt = 0; attempt < 10 && !arrived; ++attempt) {
      SendCloseRequest(form.winId());
      arrived = QTest::qWaitFor([&] { return seen.Seen; }, 100);
    }
    QCoreApplication::processEvents();
    const bool runningAtClose = form.DeviceOperationRunning();
    const bool visibleAtClose = form.isVisible();
    AwaitLine(form);
    qApp->removeNativeEventFilter(&seen);

    QVERIFY(arrived);
    QVERIFY(runningAtClose);
    QVERIFY(visibleAtClose);
    QCOMPARE(BoxLines(op), QStringList{"Information: Download successfully completed..."});
    QVERIFY(!form.isVisible());
    QVERIFY(!line.IsOpen());
  }
};

QTEST_MAIN(WindowManagerCloseTests)
#include "WindowManagerCloseTests.moc"
