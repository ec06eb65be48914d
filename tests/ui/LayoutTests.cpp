// The window as designed (controls, places, ranges, defaults, items), the
// helpers that reach controls by composed names, the tab change, and the
// layout each of the four models gives the window.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>

#include "TrafficLogView.h"
#include "UiTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace {
// Left edges of the four channel columns in pixels, read as kColumns[n - 1] for channel or alarm
// n, so n = 3 gives 400. A few column-four controls sit at 552 instead, and the tables below spell
// those out.
constexpr int kColumns[] = {100, 250, 400, 550};

// One expected spin edit. The limits and the value are doubles so that one table holds both kinds
// of edit, and Decimals picks the widget class to look up: -1 means QSpinBox, while 0 still means
// QDoubleSpinBox, only without a fraction.
struct Spin {
  QString Name;
  QRect Place;
  double Min, Max, Value;
  int Decimals;  // -1 for an integer spin edit
  double Step;
};

// One expected drop-down list. Lines is compared with maxVisibleItems(), the height of the opened
// list, and not with the number of items: CB_BaudRate expects no items and still 10 lines.
struct List {
  QString Name;
  QRect Place;
  QStringList Items;
  int Lines;
};

// Collects the texts in index order, so comparing the result checks order, count and repeated
// entries such as three "-----" in a row.
QStringList Items(const QComboBox* c) {
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return items;
}

// Gives the object names of the visible pages in tab order. isTabVisible() reads the flag of the
// single tab, so the result is meaningful even while the whole tab widget is hidden.
QStringList VisiblePages(const QTabWidget* tabs) {
  QStringList pages;
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->isTabVisible(i)) pages << tabs->widget(i)->objectName();
  return pages;
}

// The fourteen output choices for one channel and eight network inputs: one placeholder, one
// control, four alarms, eight NetIn entries. Model 1 keeps this count, and a second channel puts
// Control-2 at index 2 and moves the rest down.
const QStringList kOutputs14 = {"---------", "Control-1", "Alarm-1", "Alarm-2", "Alarm-3", "Alarm-4", "NetIn-1",
                                "NetIn-2",   "NetIn-3",   "NetIn-4", "NetIn-5", "NetIn-6", "NetIn-7", "NetIn-8"};
}  // namespace

// Qt Test runs each private slot as a test and feeds a slot from the one of the same name ending
// in _data. Each test builds its own Window, so nothing carries over. The "as designed" tests use
// the Unshown form, because the plain one already has values changed by the reset, such as status
// rows 23 pixels high instead of 20.
class LayoutTests : public QObject {
  Q_OBJECT

 private slots:
  void spinEditsAsDesigned() {
    Window d{Window::Unshown{}};
    // Starts with the two edits that exist once. The loop adds thirteen for each of the four
    // columns and the encoder table six more, 60 in all, and a single loop then checks them.
    std::vector<Spin> spins = {
        {"SE_DeviceAddress", {56, 60, 80, 24}, 1, 247, 11, -1, 1},
        {"SE_ResponseDelay", {56, 270, 80, 24}, 0, 250, 0, -1, 1},
    };
    for (int n = 1; n <= 4; ++n) {
      const int x = kColumns[n - 1];
      // Puts n where %1 stands, which need not be at the end: with n = 2, "SP_HVRALR_%1_ChNo"
      // becomes "SP_HVRALR_2_ChNo". A misspelt pattern yields a name that finds no control and
      // fails the null check.
      auto name = [n](const char* pattern) { return QString::fromLatin1(pattern).arg(n); };
      spins.push_back({name("FS_HVRSET_1_Channel%1"), {x, 64, 80, 24}, -100, 600, 100, 0, 1});
      spins.push_back({name("FS_HVRSET_2_Channel%1"), {x, 136, 80, 24}, -100, 600, 70, 0, 1});
      spins.push_back({name("FS_HVR_H_HYS_Ch%1"), {x, 244, 80, 24}, 0, 50, 0, 0, 1});
      spins.push_back({name("SP_HVRCt_Ch%1"), {x, 280, 80, 24}, 1, 200, 4, -1, 1});
      spins.push_back({name("SP_HVRPbc_Ch%1"), {x, 316, 80, 24}, 5, 150, 30, -1, 1});
      spins.push_back({name("FS_HVR_Ramp_C_t_Ch%1"), {x, 460, 80, 24}, 0, 300, 0, 1, 0.1});
      spins.push_back({name("FS_HVR_SensorOffset_Ch%1"), {x, 496, 80, 24}, 0, 100, 0, 0, 1});
      spins.push_back({name("SP_HVR_PowErr_Ch%1"), {x, 532, 80, 24}, 0, 100, 0, -1, 1});
      spins.push_back({name("SP_HVR_CDly_Ch%1"), {x, 568, 80, 24}, 0, 300, 15, -1, 1});
      // The designed range starts at 0. Choosing a model narrows it to 1 up to the channel count,
      // which alarmChannelSelectors and modelLayout check. Places are relative to the parent
      // widget, so equal coordinates in this table do not by themselves mean overlapping controls.
      spins.push_back({name("SP_HVRALR_%1_ChNo"), {x, 64, 80, 24}, 0, 2, 1, -1, 1});
      spins.push_back({name("FS_HVRAbsAlr_%1_SET"), {x, 124, 80, 24}, -100, 600, 400, 0, 1});
      spins.push_back({name("FS_HVRAHys_%1"), {x, 184, 80, 24}, 1, 50, 3, 0, 1});
      spins.push_back({name("FS_HVRRAlr_%1"), {x, 304, 80, 24}, -100, 100, 3, 0, 1});
    }
    // Each inner pair is the top edge and the maximum: {160, 2} is an edit at y = 160 with the
    // range 0 to 2. Left edge, size, default 0, two decimals and step 0.01 are common to all six
    // and are added in the loop.
    const std::pair<const char*, std::pair<int, double>> encoder[] = {
        {"FSE_Encoder_mm_Down", {40, 100}},      {"FSE_Encoder_mm_Up", {80, 100}},
        {"FSE_Encoder_mm_User_Calib", {120, 100}}, {"FSE_Encoder_mm_DownOffset", {160, 2}},
        {"FSE_Encoder_mm_UpOffset", {200, 2}},   {"FSE_Encoder_mm_Destination", {240, 100}}};
    for (const auto& [name, place] : encoder)
      spins.push_back({QString::fromLatin1(name), {344, place.first, 120, 24}, 0, place.second, 0, 2, 0.01});

    for (const Spin& s : spins) {
      const char* what = qPrintable(s.Name);
      if (s.Decimals < 0) {
        // The pointer is checked before its first use, so a missing or differently typed control
        // fails under its name instead of crashing the run. The expected doubles are whole numbers
        // here, so comparing them with the int properties is exact.
        auto* e = d.Get<QSpinBox>(s.Name);
        QVERIFY2(e, what);
        QVERIFY2(e->geometry() == s.Place && e->minimum() == s.Min && e->maximum() == s.Max && e->value() == s.Value &&
                     e->singleStep() == s.Step,
                 what);
      } else {
        auto* e = d.Get<QDoubleSpinBox>(s.Name);
        QVERIFY2(e, what);
        // Limits and defaults are whole numbers and compare exactly. Steps such as 0.1 and 0.01
        // have no exact binary form, hence qFuzzyCompare. It compares relative to the operands and
        // does not suit zero, so a future entry with step 0 would need another check.
        QVERIFY2(e->geometry() == s.Place && e->minimum() == s.Min && e->maximum() == s.Max && e->value() == s.Value &&
                     e->decimals() == s.Decimals && qFuzzyCompare(e->singleStep(), s.Step),
                 what);
      }
    }
    QVERIFY(!d.Get<QSpinBox>("SP_HVRCt_Ch2")->isEnabled());  // alone of its row, as designed
    QVERIFY(d.Get<QSpinBox>("SP_HVRCt_Ch1")->isEnabled());
    QVERIFY(!d.Get<QDoubleSpinBox>("FSE_Encoder_mm_Down")->isEnabled());
  }

  void listsAsDesigned() {
    Window d{Window::Unshown{}};
    const QStringList sensors = {"T/C J", "T/C K", "T/C T", "T/C S", "T/C R",
                                 "Pt100", "Pt100.0", "T/C J.0", "T/C K.0", "T/C T.0"};
    const QStringList alarmTypes = {"Absolute",       "Relative",       "Band",       "Band inhibit",
                                    "minus Absolute", "minus Relative", "minus Band", "minus Band inhibit",
                                    "Sensor Err. ON", "Sensor Err. FLS"};
    // CB_BaudRate is expected without items at this stage. The outputs RLY9 and RLY10 are listed
    // here because they follow the first two columns of a lower row, while RLY1 to RLY4 come from
    // the loop.
    std::vector<List> lists = {
        {"CB_BaudRate", {56, 128, 80, 22}, {}, 10},
        {"CB_StopBitParity",
         {56, 200, 160, 24},
         {"1 Stop Bit, Even Parity", "1 Stop Bit, Odd Parity", "1 Stop Bit, No Parity", "2 Stop Bits, No Parity"},
         10},
        {"CB_HVRAxxx_Output_RLY9", {100, 260, 100, 24}, kOutputs14, 14},
        {"CB_HVRAxxx_Output_RLY10", {250, 260, 100, 24}, kOutputs14, 14},
    };
    for (int n = 1; n <= 4; ++n) {
      const int x = kColumns[n - 1];
      auto name = [n](const char* pattern) { return QString::fromLatin1(pattern).arg(n); };
      // Three equal placeholders as designed. Choosing a model replaces them with "-----" and the
      // Inp entries, as modelLayout checks.
      lists.push_back({name("CB_HVRSET_2_InputSelect_Ch%1"), {x, 100, 100, 24}, {"-----", "-----", "-----"}, 10});
      lists.push_back({name("CB_HVRSensorType_Ch%1"), {x, 172, 100, 24}, sensors, 10});
      lists.push_back({name("CB_HVRFunction_Ch%1"), {x, 208, 100, 24}, {"HEAT", "COOL"}, 10});
      lists.push_back({name("CB_HVROvershoot_Ch%1"), {x, 424, 100, 24}, {"OFF", "10.0", "5.0", "3.0", "1.0", "0.2"}, 10});
      // Column four is 2 pixels further right than kColumns says, so n = 4 gives 552 and the other
      // columns keep their usual edge.
      lists.push_back({name("CB_HVRALRType_%1"), {n == 4 ? 552 : x, 244, 132, 24}, alarmTypes, 10});
      lists.push_back({name("CB_HVRAxxx_Output_RLY%1"), {x, 64, 100, 24}, kOutputs14, 14});
      // Both coordinates vary with the column: n = 2 gives {250, 162}, n = 3 gives {400, 160} and
      // n = 4 gives {552, 160}. These small offsets are part of the expected design, so aligning
      // the controls means changing this line too.
      lists.push_back({name("CB_HVRAxxx_Output_SSR%1"), {n == 4 ? 552 : x, n >= 3 ? 160 : 162, 100, 24}, kOutputs14, 14});
    }
    for (const List& l : lists) {
      auto* c = d.Get<QComboBox>(l.Name);
      QVERIFY2(c, qPrintable(l.Name));
      QVERIFY2(!c->isEditable(), qPrintable(l.Name));
      QCOMPARE(c->geometry(), l.Place);
      QCOMPARE(Items(c), l.Items);
      QCOMPARE(c->maxVisibleItems(), l.Lines);
    }
  }

  void timePickersAsDesigned() {
    Window d{Window::Unshown{}};
    for (int n = 1; n <= 4; ++n) {
      // QTime takes hours first, so QTime(0, 5) is five minutes and shows as 05:00 in the mm:ss
      // format, and QTime(0, 1) shows as 01:00.
      const std::tuple<const char*, int, QTime> pickers[] = {{"DTP_HVRti_Ch%1", 352, QTime(0, 5)},
                                                             {"DTP_HVRtd_Ch%1", 388, QTime(0, 1)}};
      for (const auto& [pattern, y, time] : pickers) {
        auto* p = d.Get<QTimeEdit>(QString::fromLatin1(pattern).arg(n));
        QVERIFY(p);
        QCOMPARE(p->geometry(), QRect(kColumns[n - 1], y, 80, 24));
        QCOMPARE(p->displayFormat(), QStringLiteral("mm:ss"));
        QCOMPARE(p->time(), time);
        QCOMPARE(p->maximumTime(), QTime(0, 59, 59));  // the hour stays 0
      }
    }
  }

  void otherControlsAsDesigned() {
    Window d{Window::Unshown{}};
    struct Place {
      const char* Name;
      QRect Rect;
    };
    // Numbered groups are represented by selected members, often the first or last, such as
    // TP_ContactNetIn1 and TP_ContactNetIn8. Moving a member that is not listed goes unnoticed
    // here.
    const Place places[] = {
        {"PC_MTabs", {12, 24, 1000, 650}},
        {"DebugMemo", {2, 6, 985, 578}},
        {"BT_ClearDebug", {912, 592, 75, 25}},
        {"CG_AccessWrites", {296, 52, 336, 144}},
        {"TP_ContactNetIn1", {100, 384, 76, 32}},
        {"TP_ContactNetIn8", {800, 384, 76, 32}},
        {"TP_ContactNetIn9", {400, 464, 76, 32}},
        {"TP_ContactNetIn10", {500, 464, 76, 32}},
        {"TB_SETNetInsInDevice", {100, 464, 176, 32}},
        {"TB_READNetInsInDevice", {700, 464, 176, 32}},
        {"TB_NetInAllON", {100, 528, 76, 32}},
        {"TB_NetInAllOFF", {200, 528, 76, 32}},
        {"L_HVRAxxx_NetInTestTitle", {100, 344, 204, 16}},
        {"BT_HVRxxxStartAutotuneCh1", {88, 412, 120, 25}},
        {"BT_HVRxxxCancelAutotuneCh4", {540, 456, 120, 25}},
        {"TP_HVRWatchScanButton", {88, 534, 129, 42}},
        {"SG_HVRAStatus", {672, 32, 129, 415}},
        {"SG_HVRAStatusCRC", {810, 32, 174, 220}},
        {"SG_HVRAUstBaskiStatus", {152, 416, 270, 162}},
        {"L_HVRCalibmVCaption", {328, 176, 80, 33}},
        {"L_HVRCalibCMeasurement", {421, 320, 104, 33}},
        {"SB_HVRCalibrationOhmx10", {600, 248, 40, 33}},
        {"P_HVRCalibrationStartSaveButton", {368, 408, 157, 42}},
        {"TE_Encoder_mm_Down", {152, 40, 136, 24}},
        {"TE_mmUstOfsetValue", {152, 360, 136, 24}},
        {"B_Encoder_mm_SETOffset", {664, 179, 144, 24}},
        {"L_HVRChannel3Title", {400, 32, 80, 16}},
        {"L_HVRA_WatchMeasTempTitleCh2", {250, 114, 100, 16}},
        {"L_HVRAxxx_SSR4Title", {552, 130, 100, 16}},
    };
    for (const Place& p : places) {
      // Asking for the base class QWidget lets one loop cover buttons, labels, grids and edits
      // alike, since only the geometry matters. The checks further down ask for the exact class.
      auto* w = d.Get<QWidget>(QString::fromLatin1(p.Name));
      QVERIFY2(w, p.Name);
      QVERIFY2(w->geometry() == p.Rect, p.Name);
    }
    auto* tabs = d.Get<QTabWidget>("PC_MTabs");
    // TS_Messages exists but is absent from this list, and its tab is also disabled below.
    // Choosing a model makes it visible and enabled.
    QCOMPARE(VisiblePages(tabs),
             (QStringList{"TS_MODBUS", "TS_HVRControl", "TS_HVRAlarm", "TS_HVRAxxxOutputs", "TS_HVRWatch"}));
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TS_HVRWatch"));
    // isHidden() reads the widget's own hidden state. In a window that was never shown isVisible()
    // is false for every child, so it could not tell a control hidden by design from the others.
    QVERIFY(tabs->isHidden());
    QVERIFY(!tabs->isTabEnabled(tabs->indexOf(d.Get<QWidget>("TS_Messages"))));
    QVERIFY(d.Get<QLabel>("L_Info_Main")->isHidden());
    QVERIFY(d.Get<QGroupBox>("CG_AccessWrites")->isHidden());
    QVERIFY(!d.Get<QGroupBox>("CG_AccessWrites")->isEnabled());
    QVERIFY(!d.Get<QWidget>("P_HVRAxxxEncoder")->isEnabled());
    QVERIFY(d.Get<TrafficLogView>("DebugMemo"));  // a read-only view of the traffic log
    QCOMPARE(d.Get<QLineEdit>("TE_EncoderPulseValue")->text(), QStringLiteral("0"));
    QVERIFY(d.Get<QLineEdit>("TE_EncoderPulseValue")->isReadOnly());
    // With the range 0 to 2 and the value 1, each bar rests in the middle and has one step to go
    // in either direction.
    for (const char* bar : {"SB_HVRCalibrationmVx1", "SB_HVRCalibrationCMeasurementx10"}) {
      auto* b = d.Get<QScrollBar>(QString::fromLatin1(bar));
      QVERIFY(b->minimum() == 0 && b->maximum() == 2 && b->value() == 1 && b->orientation() == Qt::Vertical);
    }
    // The numbers are columns, rows and row height. Only row 0 is measured for the height, and it
    // stands for the whole grid.
    const std::tuple<const char*, int, int, int> grids[] = {
        {"SG_HVRAStatus", 2, 21, 20}, {"SG_HVRAStatusCRC", 2, 8, 23}, {"SG_HVRAUstBaskiStatus", 2, 7, 23}};
    for (const auto& [name, cols, rows, rowHeight] : grids) {
      auto* g = d.Get<QTableWidget>(QString::fromLatin1(name));
      QVERIFY(g->columnCount() == cols && g->rowCount() == rows && g->rowHeight(0) == rowHeight);
      QVERIFY(g->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);
    }
    // Fonts that differ from the window's.
    const std::tuple<const char*, const char*, int, bool> fonts[] = {
        {"L_DeviceName", "Arial", 15, true},        {"L_Info_Main", "Arial", 15, false},
        {"L_HVRCalibOhmCaption", "Arial", 29, false}, {"P_HVRCalibrationStartSaveButton", "Arial", 16, false},
        {"DebugMemo", "Tahoma", 15, false},          {"SG_HVRAUstBaskiStatus", "Arial", 11, false},
        {"L_HVRChannel1Title", "Arial", 13, true},   {"SE_DeviceAddress", "Arial", 13, false}};
    for (const auto& [name, family, pixels, bold] : fonts) {
      // font() returns the resolved font, including what is inherited from parents. pixelSize() is
      // -1 for a font set in points, so this check also demands that the sizes are given in
      // pixels.
      const QFont f = d.Get<QWidget>(QString::fromLatin1(name))->font();
      QVERIFY2(f.family() == QLatin1String(family) && f.pixelSize() == pixels && f.bold() == bold, name);
    }
  }

  void statusGridsLaidOutByReset() {
    // The plain Window, unlike the Unshown one, has been through the reset that lays out the
    // grids, so these sizes differ from the designed ones on purpose.
    Window w;
    auto* status = w.Get<QTableWidget>("SG_HVRAStatus");
    auto* crc = w.Get<QTableWidget>("SG_HVRAStatusCRC");
    // The frame is drawn on both sides, so its width counts twice. Taking it from the widget keeps
    // the expected sizes right whatever the style draws.
    const int frame = 2 * status->frameWidth();
    QCOMPARE(status->columnWidth(0), 95);
    QCOMPARE(status->columnWidth(1), 45);
    QCOMPARE(status->rowHeight(20), 23);
    // The width is the two columns, 95 + 45 = 140, and the height 21 rows of 23, so 483, each plus
    // the frame. The grid thus fits its cells exactly, which matters because its vertical scroll
    // bar is switched off.
    QCOMPARE(status->geometry(), QRect(672, 32, 140 + frame, 21 * 23 + frame));
    QCOMPARE(crc->columnWidth(0), 120);
    QCOMPARE(crc->columnWidth(1), 40);
    // QRect::right() is left + width - 1, so the 1 restores the true edge and the 10 is the gap:
    // 672 + 140 + frame + 10. The CRC grid therefore moves with the status grid's width. Its own
    // size is 120 + 40 by 8 rows of 23, plus the frame.
    QCOMPARE(crc->geometry(), QRect(status->geometry().right() + 1 + 10, 32, 160 + frame, 8 * 23 + frame));
    QVERIFY(w.Get<QLabel>("L_HVRA_ScanCount")->isHidden());
    QVERIFY(w.Get<QLabel>("L_HVRA_CommErrCount")->isHidden());
    QVERIFY(w.Get<QCheckBox>("CG_AccessWrites_Item0")->isChecked());
    QVERIFY(w.Get<QCheckBox>("CG_AccessWrites_Item1")->isChecked());
  }

  // ---- helpers reaching controls by composed names

  void composedNamesThatMissAreSkipped() {
    Window w;
    // Numbers 9, 0 and -3 compose names that match no control, and the calls must simply do
    // nothing. The call for channel 3 then proves that the helper does work, and channel 2 staying
    // enabled proves that it touches only the channel named.
    w.Form.SetChannelControlsEnabled(9, false);
    w.Form.SetWatchTitleEnabled(0, false);
    w.Form.SetAutotuneButtonsEnabled(-3, false);
    w.Form.SetChannelControlsEnabled(3, false);
    QVERIFY(!w.Get<QWidget>("L_HVRChannel3Title")->isEnabled());
    QVERIFY(!w.Get<QWidget>("SP_HVR_CDly_Ch3")->isEnabled());
    QVERIFY(w.Get<QWidget>("L_HVRChannel2Title")->isEnabled());
    // A missed name is passed over silently: the operator has recorded no message box.
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  void fillListFromTable_data() {
    // The table ends at the exact text "end". Entries after it are ignored, and the match is
    // case-sensitive, so "End" is an ordinary item.
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("end first") << QStringList{"end", "x"} << QStringList{};
    QTest::newRow("two") << QStringList{"a", "b", "end", "c"} << QStringList{"a", "b"};
    QTest::newRow("End is an item") << QStringList{"End", "end"} << QStringList{"End"};
  }
  void fillListFromTable() {
    QFETCH(QStringList, table);
    QFETCH(QStringList, items);
    Window w;
    // The views point into these strings, so the vector must be complete before the views are
    // made, since growing it could move the characters, and it must outlive the call.
    // FillListFromTable receives a bare pointer without a length, so every table row needs an
    // "end" entry to stop the reading.
    std::vector<std::string> owned;
    for (const QString& t : table) owned.push_back(t.toStdString());
    std::vector<std::string_view> views(owned.begin(), owned.end());
    auto* list = w.Get<QComboBox>("CB_HVROvershoot_Ch1");
    w.Form.FillListFromTable(list, views.data());
    QCOMPARE(Items(list), items);
    // The opened list is made as tall as its content: 2 lines for the row "two" and 0 for "end
    // first".
    QCOMPARE(list->maxVisibleItems(), items.size());
    // QComboBox selects the first item added to an empty list by itself, so -1 shows that the
    // helper leaves nothing selected. Filling also must not count as an edit by the user.
    QCOMPARE(list->currentIndex(), -1);
    QVERIFY(!w.State.UnsavedChanges);
  }

  void alarmChannelSelectors_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("step");
    // With one channel the step is 0 and the value stays at 1. With two channels the step is 1 and
    // stepping up goes from 1 to 2.
    QTest::addColumn<int>("afterStepUp");
    QTest::newRow("one channel") << 1 << 0 << 1;
    QTest::newRow("two channels") << 2 << 1 << 2;
  }
  void alarmChannelSelectors() {
    QFETCH(int, channels);
    QFETCH(int, step);
    QFETCH(int, afterStepUp);
    Window w;
    w.Form.ConfigureAlarmChannelSelectors(channels);
    for (int a = 1; a <= 4; ++a) {
      auto* s = w.Get<QSpinBox>(QStringLiteral("SP_HVRALR_%1_ChNo").arg(a));
      // The step needs its own check: with a maximum of 1 the value would stay at 1 after stepUp()
      // even if the step were 1.
      QVERIFY(s->minimum() == 1 && s->maximum() == channels && s->value() == 1 && s->singleStep() == step);
      s->stepUp();
      QCOMPARE(s->value(), afterStepUp);
    }
  }

  void tabChange() {
    Window w;
    w.NewModel(2);
    // A reference and not a copy, so the checks at the end see what the tab change did to the
    // shared state.
    auto& live = w.State.LiveChannelState;
    // Row 0 feeds the Ch1 labels. Index 1 is the 253 shown as the measured temperature, indexes 5
    // and 6 give "ON / 4", index 7 is elapsed seconds (3725 = 1 h, 2 min, 5 s) and index 8 is the
    // valid flag.
    live[0] = {0, 253, 260, 0, 0, 1, 4, 3725, 1};
    w.State.IoStatusValid = true;
    w.State.IoStatusWords[3] = 0x5;
    auto* tabs = w.Get<QTabWidget>("PC_MTabs");
    // Entering the Watch page draws from the stored state, with no scan started here. Channel 2
    // was given no values and so shows "---".
    tabs->setCurrentWidget(w.Get<QWidget>("TS_HVRWatch"));
    QCOMPARE(w.Get<QLabel>("L_HVRA_WatchMOoRTitleCh1")->text(), QStringLiteral("GOOD"));
    QCOMPARE(w.Get<QLabel>("L_HVRA_WatchMeasTempTitleCh1")->text(), QStringLiteral("253"));
    QCOMPARE(w.Get<QLabel>("L_HVRA_WatchAutotuneStatusCh1")->text(), QStringLiteral("ON / 4"));
    QCOMPARE(w.Get<QLabel>("L_HVRA_WatchAutotuneElapsedTimeCh1")->text(), QStringLiteral("01:02:05"));
    QCOMPARE(w.Get<QLabel>("L_HVRA_WatchMOoRTitleCh2")->text(), QStringLiteral("---"));
    QVERIFY(w.State.IoStatusValid);

    // Leaving the Watch page makes the stored readings invalid, so a later visit does not present
    // them as current.
    tabs->setCurrentWidget(w.Get<QWidget>("TS_HVRControl"));
    QCOMPARE(live[0][8], 0);
    QVERIFY(!w.State.IoStatusValid);
    QCOMPARE(w.State.IoStatusWords[3], 0);
    QCOMPARE(live[0][1], 253);  // only the valid flags and status words are cleared
  }

  // ---- the four models

  void modelLayout_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("title");
    // The count is 1 placeholder + channels + 4 alarms + network inputs: model 1 has 1 + 1 + 4 + 8
    // = 14, model 4 has 1 + 2 + 4 + 10 = 17.
    QTest::addColumn<int>("outputItems");
    QTest::addColumn<QStringList>("inputs");
    // The same four labels, L_HVRAxxx_SSR1Title to L_HVRAxxx_SSR4Title, name either SSR 1 to 4 or
    // RELAY 5 to 8, depending on the model.
    QTest::addColumn<QStringList>("secondRow");
    QTest::addColumn<bool>("tenRelays");
    QTest::addColumn<int>("revision");
    const QStringList ssr = {"SSR 1", "SSR 2", "SSR 3", "SSR 4"};
    const QStringList relays = {"RELAY 5", "RELAY 6", "RELAY 7", "RELAY 8"};
    QTest::newRow("model 1") << 1 << 1 << "VRIX-1P  -  1xTC/Pt100, 4xRLY, 4xSSR, 2xINP" << 14
                             << QStringList{"-----", "Inp-1", "Inp-2"} << ssr << false << 115;
    QTest::newRow("model 2") << 2 << 2 << "VRIX-2  -  2xTC, 4xRLY, 4xSSR, 2xINP" << 15
                             << QStringList{"-----", "Inp-1", "Inp-2"} << ssr << false << 115;
    QTest::newRow("model 3") << 3 << 1 << "---------  -  1xTC/Pt100, 10xRLY, 3xINP" << 16
                             << QStringList{"-----", "Inp-1", "Inp-2", "Inp-3"} << relays << true << 114;
    QTest::newRow("model 4") << 4 << 2 << "---------  -  2xTC, 10xRLY, 3xINP" << 17
                             << QStringList{"-----", "Inp-1", "Inp-2", "Inp-3"} << relays << true << 114;
  }
  void modelLayout() {
    QFETCH(int, model);
    QFETCH(int, channels);
    QFETCH(QString, title);
    QFETCH(int, outputItems);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, secondRow);
    QFETCH(bool, tenRelays);
    QFETCH(int, revision);
    Window w;
    // Reached after another model (New after Clear), so every change shows.
    w.NewModel(model == 4 ? 1 : 4);
    // Clearing comes between the two selections. The first model is 4, or 1 when 4 itself is under
    // test, so the starting layout always differs from the expected one and leftovers would show
    // up below.
    w.Item("MI_ClearEntry")->trigger();
    w.NewModel(model);

    QCOMPARE(w.State.Record.DeviceId, model);
    QCOMPARE(w.State.Record.FirmwareRev, revision);
    QCOMPARE(QString::fromStdString(w.State.DeviceTitle), title);
    QCOMPARE(w.Get<QLabel>("L_DeviceName")->text(), QStringLiteral("Device: ") + title);
    QCOMPARE(w.State.ChannelCount, channels);
    // tenRelays also decides the other counts: models 3 and 4 have 10 network inputs, 3 digital
    // inputs and 10 output words, against 8, 2 and 8 for models 1 and 2.
    QCOMPARE(w.State.NetInCount, tenRelays ? 10 : 8);
    QCOMPARE(w.State.DigitalInputCount, tenRelays ? 3 : 2);
    QCOMPARE(w.State.OutputWordCount, tenRelays ? 10 : 8);
    QCOMPARE(w.State.MaxBaudIndex, 2);

    auto* tabs = w.Get<QTabWidget>("PC_MTabs");
    QVERIFY(tabs->isVisible());
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("TS_MODBUS"));
    QCOMPARE(VisiblePages(tabs), (QStringList{"TS_MODBUS", "TS_HVRControl", "TS_HVRAlarm", "TS_HVRAxxxOutputs",
                                              "TS_HVRWatch", "TS_Messages"}));
    QVERIFY(tabs->isTabEnabled(tabs->indexOf(w.Get<QWidget>("TS_Messages"))));

    for (int n = 1; n <= 4; ++n) {
      // Controls of absent channels are disabled, so with one channel the columns 2 to 4 must all
      // be off.
      const bool present = n <= channels;
      for (const char* pattern : {"L_HVRChannel%1Title", "FS_HVRSET_1_Channel%1", "CB_HVRSensorType_Ch%1",
                                  "FS_HVR_SensorOffset_Ch%1", "SP_HVR_PowErr_Ch%1", "L_HVRA_WatchTitleCh%1",
                                  "BT_HVRxxxStartAutotuneCh%1", "BT_HVRxxxCancelAutotuneCh%1"})
        QVERIFY2(w.Get<QWidget>(QString::fromLatin1(pattern).arg(n))->isEnabled() == present,
                 qPrintable(QString::fromLatin1(pattern).arg(n)));
      // The input lists are filled in all four columns, even those whose channel is absent. The
      // alarm selectors below are likewise set for all four alarms, because the channel count
      // limits their value and not their number.
      QCOMPARE(Items(w.Get<QComboBox>(QStringLiteral("CB_HVRSET_2_InputSelect_Ch%1").arg(n))), inputs);
      QCOMPARE(w.Get<QLabel>(QStringLiteral("L_HVRAxxx_SSR%1Title").arg(n))->text(), secondRow[n - 1]);
      auto* selector = w.Get<QSpinBox>(QStringLiteral("SP_HVRALR_%1_ChNo").arg(n));
      QVERIFY(selector->minimum() == 1 && selector->maximum() == channels && selector->value() == 1);
      QCOMPARE(selector->singleStep(), channels == 1 ? 0 : 1);
    }
    QStringList outputs;
    for (int k = 1; k <= 4; ++k) outputs << QStringLiteral("RLY%1").arg(k) << QStringLiteral("SSR%1").arg(k);
    if (tenRelays) outputs << "RLY9" << "RLY10";
    for (const QString& o : outputs) {
      auto* list = w.Get<QComboBox>("CB_HVRAxxx_Output_" + o);
      QCOMPARE(list->count(), outputItems);
      QCOMPARE(list->maxVisibleItems(), outputItems);
      // Index 2 tells the two list shapes apart: the even models have two channels and so
      // Control-2 there, while the odd ones go straight on to Alarm-1.
      QCOMPARE(list->itemText(2), model % 2 == 0 ? QStringLiteral("Control-2") : QStringLiteral("Alarm-1"));
      QCOMPARE(list->itemText(outputItems - 1), tenRelays ? QStringLiteral("NetIn-10") : QStringLiteral("NetIn-8"));
    }
    // These controls serve outputs and inputs 9 and 10, so they must be hidden exactly when
    // tenRelays is false.
    for (const char* extra : {"CB_HVRAxxx_Output_RLY9", "CB_HVRAxxx_Output_RLY10", "L_HVRAxxx_RLY9Title",
                              "L_HVRAxxx_RLY10Title", "TP_ContactNetIn9", "TP_ContactNetIn10"})
      QVERIFY2(w.Get<QWidget>(QString::fromLatin1(extra))->isHidden() != tenRelays, extra);
    QVERIFY(!w.Get<QWidget>("TP_ContactNetIn8")->isHidden());
    // Choosing a model fills many controls, yet this must not count as a user's edit. The
    // configuration is still marked as not in step with the module.
    QVERIFY(!w.State.UnsavedChanges);
    QVERIFY(w.State.ConfigNotSynchronised);
    QCOMPARE(BoxLines(w.Op), QStringList{});
  }

  void unlockedPagesFollowTheNextSelection_data() {
    QTest::addColumn<bool>("calibration");
    QTest::addColumn<bool>("encoder");
    QTest::addColumn<QStringList>("extraPages");
    QTest::newRow("calibration") << true << false << QStringList{"TS_HVRCalibration"};
    QTest::newRow("encoder") << false << true << QStringList{"TS_HVREncoder"};
    QTest::newRow("both") << true << true << QStringList{"TS_HVRCalibration", "TS_HVREncoder"};
  }
  void unlockedPagesFollowTheNextSelection() {
    QFETCH(bool, calibration);
    QFETCH(bool, encoder);
    QFETCH(QStringList, extraPages);
    Window w;
    // The flags are set before NewModel because the page list is built during the selection. The
    // unlocked pages are expected between TS_HVRWatch and TS_Messages, calibration before encoder.
    w.State.CalibrationEnabled = calibration;
    w.State.EncoderModeEnabled = encoder;
    w.NewModel(1);
    QCOMPARE(VisiblePages(w.Get<QTabWidget>("PC_MTabs")),
             QStringList({"TS_MODBUS", "TS_HVRControl", "TS_HVRAlarm", "TS_HVRAxxxOutputs", "TS_HVRWatch"}) + extraPages +
                 QStringList{"TS_Messages"});
  }

  void unknownModelShowsOnlyTheMessagesPage() {
    Window w;
    // QByteArray copies the bytes, so this is a true snapshot. Comparing raw memory covers every
    // field of the record, including any added later.
    const QByteArray before(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record);
    // Model 7 is outside 1 to 4, and the selection must leave the record untouched even though a
    // revision is passed along.
    w.Form.SelectMDevicexxx(7, 115);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&w.State.Record), sizeof w.State.Record), before);
    QCOMPARE(w.State.ChannelCount, 4);
    auto* tabs = w.Get<QTabWidget>("PC_MTabs");
    QCOMPARE(VisiblePages(tabs), QStringList{"TS_Messages"});
    QVERIFY(tabs->isTabEnabled(tabs->indexOf(w.Get<QWidget>("TS_Messages"))));
    // New stays available, so a known model can still be chosen from this state.
    QVERIFY(w.Item("MI_FileNew")->isEnabled());
  }
};

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(LayoutTests)
#include "LayoutTests.moc"
