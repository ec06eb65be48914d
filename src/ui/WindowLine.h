// The window's device line: the line runner that owns the port, and the
// hand-offs between it and the window's thread.
//
// Who owns what. The window's thread owns the window's SharedState (the
// record, the editor's flags, what the Watch page shows), its Operator and
// every widget. The line's thread owns the port, the ModbusLink and a
// SharedState of its own that the link and the workflows work on, the watch
// scan, the calibration run and the encoder step. A workflow reaches the
// window only through a hand-off:
//
// - Call: a box, a question, a prompt, the status label, a form operation
//   and each scan or calibration cycle's event processing run on the
//   window's thread while the line waits for them (the workflow waits, the
//   window does not). At every Call the two states are reconciled on the
//   window's thread: what the line changed since the last hand-off (its link
//   fields, the live state it read, an upload's record) comes to the window,
//   then the line takes the window's state (the user's edits, a stop click,
//   a queued encoder command, calibration adjustments). A modal dialog's own
//   event loop takes Calls too, so dialogs never pause a scan.
// - Queue: what a scan cycle shows (watch values, toggle, counters, grids,
//   the trend's cycle) is queued on the line and runs on the window's thread
//   at the cycle's Call, after the reconciliation, in order.
// - The traffic log's lines go through LogHandOff, the one thread-safe queue
//   into the Messages view.
//
// While a transfer or command runs, the window's editor and device menus
// are disabled (TMainForm), so the record never changes under a workflow;
// an operation asked for meanwhile (a shortcut, or any device command while
// a scan or calibration runs) meets a held port and is refused with the same
// boxes as ever.
#pragma once

#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Calibration.h"
#include "Encoder.h"
#include "LineRunner.h"
#include "ModbusLink.h"
#include "Ports.h"
#include "QELLanguages.h"
#include "QEL_Declarations.h"
#include "WatchScan.h"

namespace qel {

class TrafficLogView;

// Lines for the Messages view from any thread: a line from the window's own
// thread goes straight in (after those still queued); one from the line's
// thread is queued and the view takes the queue on the window's thread, at
// the line's next hand-off (a scan cycle's end, a box) or at the latest
// kDrainDelayMs after the first line queued. So a cycle's frames reach the
// view together and are drawn once, not once for each frame.
class LogHandOff : public QObject, public TrafficLogSink {
 public:
  static constexpr int kDrainDelayMs = 250;
  explicit LogHandOff(TrafficLogView& view);
  void AppendLine(const std::string& line) override;
  // Window's thread: the queued lines into the view.
  void Drain();
  // Window's thread: forgets the queued lines (the log's Clear).
  void DropQueued();

 private:
  TrafficLogView& view;
  QTimer drainTimer;  // window's thread
  std::mutex mutex;
  std::vector<std::string> queued;  // guarded by mutex
  bool drainPosted = false;         // guarded by mutex
};

// What the window's line is doing; told to the window with each job.
enum class LineJob { None, Operation, Scan, Calibration };

class WindowLine : public QObject {
 public:
  // What the window lends the line: its state, texts and operator (used on
  // the window's thread only, inside Calls), the form operations and views,
  // and the cycle observer (the trend) fed on the window's thread.
  struct Window {
    SharedState& State;
    const QELLanguages& Texts;
    Operator& Op;
    FormOperations& Form;
    WatchView& Watch;
    CalibrationView& Calibration;
    ScanCycleObserver& Trend;
    TrafficLogView& Log;
  };
  WindowLine(Window window, SerialPort& port, Clock& clock);
  // Stops the running job and joins the line's thread; the port is closed.
  ~WindowLine() override;

  // ---- the window's thread
  // Runs `job` on the line (with the line's objects below); `done` runs on
  // the window's thread after the job's last hand-off.
  void Run(LineJob kind, std::function<void()> job, std::function<void()> done = {});
  // A job posted and not yet reported back.
  bool Busy() const { return inFlight > 0; }
  LineJob Job() const { return job; }
  // The line waits for the window (inside a Call) or has nothing to do:
  // its objects are the window's to use for that moment.
  bool Parked() const;
  // Runs `request` on the line's objects: at once when the line is parked,
  // else on the line's thread at the running loop's next event processing
  // (between two cycles, as a click always was). Dropped when the job ends
  // first.
  void OnLine(std::function<void()> request);
  // Stops the running job and joins (the window is going).
  void Shutdown();

  // ---- the line's objects: touched by jobs (the line's thread), and by
  // the window only while Parked().
  SharedState State;
  QELLanguages Texts;
  LogHandOff Log;

  // The line's side of the window's operator: every call hands the request
  // to the window's thread and waits for its answer.
  class LineOperator : public Operator {
   public:
    explicit LineOperator(WindowLine& line) : line(line) { AttachTexts(&line.Texts); }
    void ShowMessage(BoxKind kind, const std::string& text) override;
    bool AskYesCancel(const std::string& text) override;
    bool AskOkCancel(const std::string& text) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& defaultText) override;
    std::string PasswordBox(const std::string& caption, const std::string& prompt) override;
    void SetStatusText(const std::string& text) override;
    // The cycle's hand-off: what the cycle queued is shown, the window's
    // event processing runs (the window's requests come back), then the
    // requests for the line (OnLine) run here.
    void ProcessPendingEvents() override;
    bool RunBusy(const std::function<bool()>& check) override { return check(); }

   private:
    WindowLine& line;
  };
  // The line's side of the form operations, watch and calibration views and
  // the trend: form operations are Calls, the views' calls are queued for
  // the cycle's Call.
  class LineViews : public FormOperations, public WatchView, public CalibrationView, public ScanCycleObserver {
   public:
    explicit LineViews(WindowLine& line) : line(line) {}
    void ReGenarateForm() override;
    void ResetForm() override;
    void SelectMDevicexxx(uint16_t deviceId, uint16_t firmwareRev) override;
    void Update_Content() override;
    void UIParamsSaved() override;
    void UIParamsChanged() override;
    void TCSensorChangedUpdate(int channel) override;
    void ShowWatchValues() override;
    void SetScanToggle(std::string_view caption, WatchColour colour) override;
    void ShowScanCounters(bool visible, uint32_t scanCount, uint32_t commErrorCount) override;
    void ShowWatchDashes() override;
    void RedrawStatusGrids() override;
    void SetEncoderPanelEnabled(bool enabled) override;
    void UpdateUstBaskiScan(bool clear) override;
    void SetCalibrationButton(std::string_view caption, WatchColour colour) override;
    void EnableHVRACalibrationDataDisplay(bool ohmRow) override;
    void DisableHVRACalibrationDataDisplay() override;
    void UpdateHVRACalibrationDataDisplay() override;
    void ScanCycleDone(const SharedState& state, bool good) override;
    void ScanEnded() override;

   private:
    WindowLine& line;
  };

  LineOperator Op{*this};
  LineViews Views{*this};
  ModbusLink Link;
  EncoderStep Encoder;
  WatchScan Scan{State, Link, Op, Views, Views};
  CalibrationRun Calibration{State, Link, Op, Views};

 private:
  struct HandOff;
  // The line's thread: runs `onWindow` (after what was queued) on the
  // window's thread with the states reconciled, and waits. False when the
  // line was stopped before the window took it (the window is going): the
  // line's loops are then told to stop.
  bool Call(std::function<void()> onWindow);
  void Queue(std::function<void()> onWindow);
  // The window's thread.
  void Take(HandOff& handOff);
  void Reconcile();
  // The line's changes to the window, then the window's state to the line.
  void Settle();
  void RunLineRequests();

  Window window;
  // Reconciliation's reference: both states as they were at the last
  // hand-off. Touched on the window's thread inside Calls only.
  SharedState base;
  uint32_t textsLanguage = UINT32_MAX;
  bool textsStale = true;  // set by a job as it starts, before its first Call
  std::vector<std::function<void()>> queued;  // the line's thread
  std::stop_token stop;                       // the running job's (the line's thread)
  bool inCall = false;                        // the window's thread
  int inFlight = 0;                           // the window's thread
  LineJob job = LineJob::None;                // the window's thread
  std::mutex requestsMutex;
  std::vector<std::function<void()>> requests;  // guarded by requestsMutex
  LineRunner runner;  // last: joined before everything above goes
};

}  // namespace qel
