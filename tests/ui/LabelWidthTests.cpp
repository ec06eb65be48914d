// Every caption shows its whole text: on every page of every model in both
// languages, each label, button, panel, radio button, check box and group
// box holds its laid-out text (wrapped where the control wraps), lies inside
// its page and overlaps no other control. Labels whose text the program sets
// while it runs are measured the same way: the scan counters past three
// digits, the device title of every model, the watch readings at their
// extremes and the connection status.
//
// With VANTORO_PAGE_PICTURES set to a folder, the walk over the pages also
// saves a picture of the window on each of them there.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QtTest>
#include <filesystem>

#include "LabelFit.h"
#include "QtOperator.h"
#include "UiTestSupport.h"
#include "WatchDisplay.h"

using namespace qel;
using namespace qel::test;

namespace {

// The room a control gives its caption and where the caption's laid-out
// text lands, both in the control's own coordinates; nothing for a control
// without a caption.
struct Caption {
  QString Text;
  QRect Room;
  QRect Laid;
};

std::optional<Caption> CaptionOf(const QWidget* w) {
  const QFontMetrics fm(w->font());
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty()) return std::nullopt;
    const int m = std::max(label->margin(), 0);
    const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    const int flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return Caption{label->text(), room, fm.boundingRect(room, flags, label->text())};
  }
  if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.textAlignment = box->alignment();
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    return Caption{box->title(), box->rect(), fm.boundingRect(label, Qt::AlignLeft | Qt::AlignVCenter, box->title())};
  }
  const auto* button = qobject_cast<const QAbstractButton*>(w);
  if (!button || button->text().isEmpty()) return std::nullopt;
  QStyleOptionButton opt;
  opt.initFrom(button);
  opt.text = button->text();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  int align = Qt::AlignCenter;
  if (qobject_cast<const QRadioButton*>(button)) {
    contents = QStyle::SE_RadioButtonContents;
    align = Qt::AlignLeft | Qt::AlignVCenter;
  } else if (qobject_cast<const QCheckBox*>(button)) {
    contents = QStyle::SE_CheckBoxContents;
    align = Qt::AlignLeft | Qt::AlignVCenter;
  }
  QRect room = button->style()->subElementRect(contents, &opt, button);
  if (qobject_cast<const QPushButton*>(button)) {
    // A push button's text keeps the margins the style puts around a
    // caption when it sizes a button to it: its natural size for no text.
    QStyleOptionButton bare;
    bare.initFrom(button);
    const QSize around = button->style()->sizeFromContents(QStyle::CT_PushButton, &bare, QSize(0, 0), button);
    const int left = around.width() / 2, top = around.height() / 2;
    room = button->rect().adjusted(left, top, -(around.width() - left), -(around.height() - top));
  }
  return Caption{button->text(), room, fm.boundingRect(room, align | Qt::TextShowMnemonic, button->text())};
}

QString Describe(const QWidget* w) { return w->objectName() + QStringLiteral(" \"") + CaptionOf(w)->Text + '"'; }

// The text of a control fits its room.
QString TextFault(const QWidget* w) {
  const std::optional<Caption> c = CaptionOf(w);
  if (!c || c->Room.contains(c->Laid)) return {};
  return QStringLiteral("%1: text needs %2x%3, has %4x%5")
      .arg(Describe(w))
      .arg(c->Laid.width())
      .arg(c->Laid.height())
      .arg(c->Room.width())
      .arg(c->Room.height());
}

// The controls the user sees on a page: named in the form, shown, and not
// the inner parts of a compound control (a spin box's edit, a grid's
// viewport).
QList<QWidget*> ControlsOn(QWidget* page) {
  QList<QWidget*> controls;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !w->isVisibleTo(page)) continue;
    bool inner = false;
    for (QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
      const QLatin1String kind(p->metaObject()->className());
      if (kind != QLatin1String("QWidget") && kind != QLatin1String("QFrame") && kind != QLatin1String("QGroupBox"))
        inner = true;
    }
    if (!inner) controls << w;
  }
  return controls;
}

bool Related(const QWidget* a, const QWidget* b) { return a->isAncestorOf(b) || b->isAncestorOf(a); }

QRect OnPage(const QWidget* w, const QWidget* page) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }

// Every fault of the captions on one page, as lines for the failure message.
QStringList PageFaults(QWidget* page) {
  QStringList faults;
  const QList<QWidget*> controls = ControlsOn(page);
  for (QWidget* w : controls) {
    if (!CaptionOf(w)) continue;
    if (QString text = TextFault(w); !text.isEmpty()) faults << text;
    const QRect place = OnPage(w, page);
    if (!page->rect().contains(place))
      faults << QStringLiteral("%1: (%2,%3 %4x%5) leaves the page")
                    .arg(Describe(w))
                    .arg(place.x())
                    .arg(place.y())
                    .arg(place.width())
                    .arg(place.height());
    for (QWidget* other : controls)
      if (other != w && !Related(w, other) && place.intersects(OnPage(other, page)))
        faults << QStringLiteral("%1 overlaps %2").arg(Describe(w), other->objectName());
  }
  return faults;
}

void ExpectFits(const QWidget* w) {
  QVERIFY(w);
  const QString fault = TextFault(w);
  QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

namespace fs = std::filesystem;

// A window whose program folder holds the Turkish catalogue, in the chosen
// language, with the calibration and encoder pages unlocked.
struct CatalogueFolder {
  QTemporaryDir Dir;
  fs::path Program() const {
    const fs::path program = fs::path(Dir.path().toStdString()) / "vantoro";
    fs::copy_file(fs::path(VANTORO_SOURCE_DIR) / "translations" / "vantoro.tr.po",
                  program.parent_path() / "vantoro.tr.po", fs::copy_options::overwrite_existing);
    return program;
  }
};
struct LanguageWindow : CatalogueFolder, Window {
  LanguageWindow(const QString& language, int model) : Window(Program()) {
    State.CalibrationEnabled = true;
    State.EncoderModeEnabled = true;
    // Reached from the other language, so every caption is fitted afresh.
    const bool turkish = language == QLatin1String("tr");
    Item(turkish ? QStringLiteral("MI_English") : QStringLiteral("MI_Turkish"))->trigger();
    NewModel(model);
    Item(turkish ? QStringLiteral("MI_Turkish") : QStringLiteral("MI_English"))->trigger();
  }
};

}  // namespace

class LabelWidthTests : public QObject {
  Q_OBJECT

 private slots:
  void everyCaptionOfEveryPage_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("language");
    for (int m = 1; m <= kModelCount; ++m)
      for (const char* language : {"en", "tr"})
        QTest::newRow(qPrintable(QStringLiteral("model %1 %2").arg(m).arg(QLatin1String(language))))
            << m << QString::fromLatin1(language);
  }
  void everyCaptionOfEveryPage() {
    QFETCH(int, model);
    QFETCH(QString, language);
    LanguageWindow w(language, model);
    QCOMPARE(w.Get<QWidget>(QStringLiteral("TS_MODBUS"))->findChild<QLabel*>(QStringLiteral("L_BaudRateTitle"))->text(),
             language == QLatin1String("tr") ? QStringLiteral("Baud Hızı:") : QStringLiteral("Baud Rate:"));
    const QString pictures = qEnvironmentVariable("VANTORO_PAGE_PICTURES");
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    QStringList faults;
    int pages = 0;
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i)) continue;
      ++pages;
      tabs->setCurrentIndex(i);
      QWidget* page = tabs->widget(i);
      for (const QString& fault : PageFaults(page)) faults << page->objectName() + QStringLiteral(": ") + fault;
      if (!pictures.isEmpty())
        w.Form.grab().save(QDir(pictures).filePath(
            QStringLiteral("model%1-%2-%3.png").arg(model).arg(language, page->objectName())));
    }
    QCOMPARE(pages, 8);
    for (const QString& fault : faults) qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 captions cut or misplaced").arg(faults.size())));
  }

  // The measure itself: a row title of the designed size holding a text too
  // wide for it, a word too long for a line, and one that fits.
  void theMeasureSeesClipping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("fits");
    QTest::newRow("fits on two lines") << "SET 2 Input" << true << true;
    QTest::newRow("a word wider than the line") << "Heat/CoolHysteresis" << true << false;
    QTest::newRow("three lines in two") << "Soft-start Current SET Value" << true << false;
    QTest::newRow("one line too long") << "Measured Temperature" << false << false;
  }
  void theMeasureSeesClipping() {
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(bool, fits);
    QWidget page;
    page.resize(300, 100);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    page.setFont(font);
    auto* label = new QLabel(text, &page);
    label->setObjectName(QStringLiteral("L_Row"));
    label->setGeometry(12, 20, 76, 32);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(wrap);
    QCOMPARE(TextFault(label).isEmpty(), fits);
    // Beside a control it may not reach.
    auto* edit = new QLabel(QStringLiteral("x"), &page);
    edit->setObjectName(QStringLiteral("FS_Value"));
    edit->setGeometry(80, 24, 80, 24);
    QVERIFY(PageFaults(&page).contains(QStringLiteral("L_Row \"%1\" overlaps FS_Value").arg(text)));
  }

  // Push buttons: a caption that stays inside the frame but touches it is
  // cut as the user sees it; the designed 76 px of "All OFF" hold "Tümü
  // Açık" with the style's margins, "Tümü Kapalı" without them only.
  void theMeasureSeesButtonsTouchingTheirFrame_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("All OFF") << "All OFF" << true;
    QTest::newRow("Tümü Açık") << QStringLiteral("Tümü Açık") << true;
    QTest::newRow("Tümü Kapalı") << QStringLiteral("Tümü Kapalı") << false;
  }
  void theMeasureSeesButtonsTouchingTheirFrame() {
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QWidget page;
    page.resize(300, 100);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    page.setFont(font);
    auto* button = new QPushButton(text, &page);
    button->setObjectName(QStringLiteral("TB_Button"));
    button->setGeometry(100, 20, 76, 32);
    QCOMPARE(TextFault(button).isEmpty(), fits);
    // The window's rule grows it as far as its text needs, no further.
    FitCaption(button);
    QVERIFY2(TextFault(button).isEmpty(), qPrintable(TextFault(button)));
    QCOMPARE(button->width() > 76, !fits);
  }

  void scanCounters_data() {
    QTest::addColumn<quint32>("count");
    for (quint32 n : {0u, 9u, 127u, 1272u, 99999u, 4294967295u}) QTest::newRow(qPrintable(QString::number(n))) << n;
  }
  void scanCounters() {
    QFETCH(quint32, count);
    Window w;
    w.NewModel(1);
    WatchView& view = w.Form;
    view.ShowScanCounters(true, count, count);
    auto* scans = w.Get<QLabel>(QStringLiteral("L_HVRA_ScanCount"));
    auto* errors = w.Get<QLabel>(QStringLiteral("L_HVRA_CommErrCount"));
    QCOMPARE(scans->text(), QStringLiteral("Scan Count: %1").arg(count));
    QCOMPARE(errors->text(), QStringLiteral("Comm. Error Count: %1").arg(count));
    ExpectFits(scans);
    ExpectFits(errors);
    // Still where they were designed to start.
    QCOMPARE(scans->x(), 672);
    QCOMPARE(errors->x(), 672);
  }

  void deviceTitle_data() {
    QTest::addColumn<int>("model");
    for (int m = 1; m <= kModelCount; ++m) QTest::newRow(std::string(ModelAt(m)->MenuItemName).c_str()) << m;
  }
  void deviceTitle() {
    QFETCH(int, model);
    Window w;
    w.NewModel(model);
    auto* title = w.Get<QLabel>(QStringLiteral("L_DeviceName"));
    QVERIFY(title->text().contains(QString::fromStdString(w.State.DeviceTitle)));
    ExpectFits(title);
  }

  // Every live word at the end of its range, in whole and in tenths.
  void watchReadings_data() {
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("factor");
    for (int word : {-32768, 32767, 0})
      for (int factor : {1, 10}) QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(word).arg(factor))) << word << factor;
  }
  void watchReadings() {
    QFETCH(int, word);
    QFETCH(int, factor);
    Window w;
    w.NewModel(2);
    int sensorType = -1;
    for (int t = 0; t < 256 && sensorType < 0; ++t)
      if (const auto info = SensorTypeAt(t); info && info->Factor == factor) sensorType = t;
    QVERIFY(sensorType >= 0);
    for (int ch = 1; ch <= w.State.ChannelCount; ++ch) {
      w.State.Record.Image.SensorChannelParams[ch - 1].SensorType = static_cast<int16_t>(sensorType);
      auto& live = w.State.LiveChannelState[ch - 1];
      live.fill(static_cast<uint16_t>(word));
      live[0] = 0;  // a good measurement
      live[8] = 1;  // valid
    }
    FormOperations& form = w.Form;
    form.ShowWatchValues();
    auto* tabs = w.Get<QTabWidget>(QStringLiteral("PC_MTabs"));
    tabs->setCurrentWidget(w.Get<QWidget>(QStringLiteral("TS_HVRWatch")));
    for (int ch = 1; ch <= w.State.ChannelCount; ++ch)
      for (const char* pattern : {"L_HVRA_WatchMOoRTitleCh%1", "L_HVRA_WatchMeasTempTitleCh%1",
                                  "L_HVRA_WatchCurrentHeatSETCh%1", "L_HVRA_WatchRampingStatusCh%1",
                                  "L_HVRA_WatchRampingCurrentSETCh%1", "L_HVRA_WatchAutotuneStatusCh%1",
                                  "L_HVRA_WatchAutotuneElapsedTimeCh%1"})
        ExpectFits(w.Get<QLabel>(QString::fromLatin1(pattern).arg(ch)));
  }

  void connectionStatus() {
    Window w;
    QELLanguages texts;
    QtOperator op(texts);
    auto* info = w.Get<QLabel>(QStringLiteral("L_Info_Main"));
    op.BindWindow(&w.Form, info);
    const int right = info->geometry().right();
    for (const char* text : {"Trying to connect to device...", "Trying to connect to device... 13 / 13",
                             "Trying to connect to device... 1234 / 1234"}) {
      op.SetStatusText(text);
      QCOMPARE(info->text(), QString::fromLatin1(text));
      ExpectFits(info);
      QCOMPARE(info->geometry().right(), right);  // right-aligned, it grows to the left
    }
  }
};

QTEST_MAIN(LabelWidthTests)
#include "LabelWidthTests.moc"
