#include "WindowLine.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <type_traits>

#include "TrafficLogView.h"

namespace qel {

// ---------------------------------------------------------------------------
// The traffic log's hand-off
// ---------------------------------------------------------------------------

LogHandOff::LogHandOff(TrafficLogView& view) : view(view) {
  drainTimer.setSingleShot(true);
  drainTimer.setInterval(kDrainDelayMs);
  connect(&drainTimer, &QTimer::timeout, this, [this] { Drain(); });
}

void LogHandOff::AppendLine(const std::string& line) {
  if (QThread::currentThread() == thread()) {
    // The window's own line keeps its place after those still queued.
    Drain();
    view.AppendLine(line);
    return;
  }
  std::lock_guard lock(mutex);
  queued.push_back(line);  // a copy: the view owns it from here
  if (drainPosted) return;
  drainPosted = true;
  // The timer is the window's: started there.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!drainTimer.isActive()) drainTimer.start();
      },
      Qt::QueuedConnection);
}

void LogHandOff::Drain() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(mutex);
    lines.swap(queued);
    drainPosted = false;
  }
  drainTimer.stop();
  for (const std::string& line : lines) view.AppendLine(line);
}

void LogHandOff::DropQueued() {
  std::lock_guard lock(mutex);
  queued.clear();
}

// ---------------------------------------------------------------------------
// Calls and their reconciliation
// ---------------------------------------------------------------------------

// One Call: posted by the line, taken by the window. Once the window has
// taken it the line waits for its end whatever happens (a box may be up);
// one not yet taken is abandoned when the line is stopped.
struct WindowLine::HandOff {
  enum class Stage { Posted, Taken, Done, Abandoned };
  std::mutex mutex;
  std::condition_variable changed;
  Stage stage = Stage::Posted;
  std::vector<std::function<void()>> calls;
};

namespace {

// Each field of the state once: the line's change of it since the last
// hand-off comes to the window. The record, flags and the user's requests
// are the window's unless the line changed them (an upload's record, a
// download's synchronisation, a command that was carried out).
template <typename T>
void TakeChanged(T& window, const T& line, const T& base) {
  if (!(line == base)) window = line;
}

bool SameLink(const LinkState& a, const LinkState& b) {
  return a.PortOpen == b.PortOpen && a.LinkBaud == b.LinkBaud && a.TrafficLogEnabled == b.TrafficLogEnabled &&
         a.TxCounter == b.TxCounter && a.LastBaudIndex == b.LastBaudIndex &&
         a.LastLineModeIndex == b.LastLineModeIndex && a.DeviceAddress == b.DeviceAddress &&
         a.GivenAddress == b.GivenAddress && a.ConnectedDeviceId == b.ConnectedDeviceId &&
         a.ConnectedRevision == b.ConnectedRevision;
}

bool SameCommand(const EncoderCommandState& a, const EncoderCommandState& b) {
  return a.Code == b.Code && a.Arg1 == b.Arg1 && a.Arg2 == b.Arg2;
}

bool SameRecord(const ConfigRecord& a, const ConfigRecord& b) {
  // Compared byte for byte: the record has no padding (it is saved as it is).
  static_assert(std::has_unique_object_representations_v<ConfigRecord>);
  return std::equal(reinterpret_cast<const char*>(&a), reinterpret_cast<const char*>(&a) + sizeof a,
                    reinterpret_cast<const char*>(&b));
}

void TakeLineChanges(SharedState& w, const SharedState& l, const SharedState& b) {
  if (!SameRecord(l.Record, b.Record)) w.Record = l.Record;
  TakeChanged(w.UnsavedChanges, l.UnsavedChanges, b.UnsavedChanges);
  TakeChanged(w.ConfigNotSynchronised, l.ConfigNotSynchronised, b.ConfigNotSynchronised);
  TakeChanged(w.CurrentFileName, l.CurrentFileName, b.CurrentFileName);
  TakeChanged(w.DataFolder, l.DataFolder, b.DataFolder);
  TakeChanged(w.DeviceTitle, l.DeviceTitle, b.DeviceTitle);
  TakeChanged(w.ComPortNumber, l.ComPortNumber, b.ComPortNumber);
  TakeChanged(w.ChannelCount, l.ChannelCount, b.ChannelCount);
  TakeChanged(w.NetInCount, l.NetInCount, b.NetInCount);
  TakeChanged(w.DigitalInputCount, l.DigitalInputCount, b.DigitalInputCount);
  TakeChanged(w.OutputWordCount, l.OutputWordCount, b.OutputWordCount);
  TakeChanged(w.MaxBaudIndex, l.MaxBaudIndex, b.MaxBaudIndex);
  TakeChanged(w.NetInBits, l.NetInBits, b.NetInBits);
  if (!SameLink(l.Link, b.Link)) w.Link = l.Link;
  TakeChanged(w.Scanning, l.Scanning, b.Scanning);
  TakeChanged(w.StopRequested, l.StopRequested, b.StopRequested);
  TakeChanged(w.ScanFailed, l.ScanFailed, b.ScanFailed);
  TakeChanged(w.LiveChannelState, l.LiveChannelState, b.LiveChannelState);
  TakeChanged(w.IoStatusValid, l.IoStatusValid, b.IoStatusValid);
  TakeChanged(w.IoStatusWords, l.IoStatusWords, b.IoStatusWords);
  // A command the user queued after the one the line carried out stays queued.
  if (!SameCommand(l.EncoderCommand, b.EncoderCommand) && SameCommand(w.EncoderCommand, b.EncoderCommand))
    w.EncoderCommand = l.EncoderCommand;
  TakeChanged(w.EncoderVariables, l.EncoderVariables, b.EncoderVariables);
  TakeChanged(w.CalibrationEnabled, l.CalibrationEnabled, b.CalibrationEnabled);
  TakeChanged(w.EncoderModeEnabled, l.EncoderModeEnabled, b.EncoderModeEnabled);
  TakeChanged(w.Calibrating, l.Calibrating, b.Calibrating);
  TakeChanged(w.CalibrationStopRequested, l.CalibrationStopRequested, b.CalibrationStopRequested);
  TakeChanged(w.CalibrationFailed, l.CalibrationFailed, b.CalibrationFailed);
  TakeChanged(w.CalibrationReadings, l.CalibrationReadings, b.CalibrationReadings);
  TakeChanged(w.CalibrationChallenge, l.CalibrationChallenge, b.CalibrationChallenge);
  // Adjustments clicked while the line sent the earlier ones are added to
  // what the line left.
  if (l.CalibrationAdjust != b.CalibrationAdjust || l.AdjustPending != b.AdjustPending) {
    std::array<int16_t, 4> clicked{};
    for (size_t i = 0; i < clicked.size(); ++i)
      clicked[i] = static_cast<int16_t>(w.CalibrationAdjust[i] - b.CalibrationAdjust[i]);
    const bool more = clicked != std::array<int16_t, 4>{};
    for (size_t i = 0; i < clicked.size(); ++i)
      w.CalibrationAdjust[i] = static_cast<int16_t>(l.CalibrationAdjust[i] + clicked[i]);
    w.AdjustPending = l.AdjustPending || more;
  }
}

}  // namespace

void WindowLine::Reconcile() {
  TakeLineChanges(window.State, State, base);
  // What the window changes from here on (in the Call or before the next)
  // is measured against this.
  base = State;
}

void WindowLine::Settle() {
  TakeLineChanges(window.State, State, base);
  State = window.State;
  base = window.State;
}

void WindowLine::Take(HandOff& handOff) {
  {
    std::lock_guard lock(handOff.mutex);
    if (handOff.stage != HandOff::Stage::Posted) return;
    handOff.stage = HandOff::Stage::Taken;
  }
  // The line waits until this ends: its state is the window's to read and write.
  const bool wasInCall = inCall;
  inCall = true;
  // The frames that led here are in the log before what the Call shows.
  Log.Drain();
  Reconcile();
  for (auto& call : handOff.calls) call();
  // What the window did to the line's objects meanwhile (a re-initialisation
  // released the port) counts as the line's; then the line takes the
  // window's state whole, and both start again from it.
  Settle();
  if (textsStale || textsLanguage != window.State.Record.Language) {
    // A copy: the window's table changes when a catalogue is read or the
    // language switched; a job takes it as it starts and at every switch.
    Texts = window.Texts;
    textsLanguage = window.State.Record.Language;
    textsStale = false;
  }
  inCall = wasInCall;
  {
    std::lock_guard lock(handOff.mutex);
    handOff.stage = HandOff::Stage::Done;
  }
  handOff.changed.notify_all();
}

bool WindowLine::Call(std::function<void()> onWindow) {
  auto handOff = std::make_shared<HandOff>();
  handOff->calls.swap(queued);
  if (onWindow) handOff->calls.push_back(std::move(onWindow));
  if (QThread::currentThread() == thread()) {
    // The window acting on the parked line's objects (OnLine): nothing to wait for.
    Take(*handOff);
    return true;
  }
  if (!stop.stop_requested()) {
    QMetaObject::invokeMethod(this, [this, handOff] { Take(*handOff); }, Qt::QueuedConnection);
    // Wakes the wait below when the window is going (set up before the wait
    // takes the lock: it runs at once when the stop came already).
    std::stop_callback wake(stop, [&] {
      std::lock_guard lock(handOff->mutex);
      handOff->changed.notify_all();
    });
    std::unique_lock lock(handOff->mutex);
    handOff->changed.wait(lock, [&] {
      return handOff->stage == HandOff::Stage::Done ||
             (handOff->stage == HandOff::Stage::Posted && stop.stop_requested());
    });
    if (handOff->stage == HandOff::Stage::Done) return true;
    handOff->stage = HandOff::Stage::Abandoned;
  }
  // The window is going: whatever loop runs ends after this cycle.
  State.StopRequested = true;
  State.CalibrationStopRequested = true;
  return false;
}

void WindowLine::Queue(std::function<void()> onWindow) { queued.push_back(std::move(onWindow)); }

void WindowLine::RunLineRequests() {
  std::vector<std::function<void()>> now;
  {
    std::lock_guard lock(requestsMutex);
    now.swap(requests);
  }
  for (auto& request : now) request();
}

// ---------------------------------------------------------------------------
// The line
// ---------------------------------------------------------------------------

WindowLine::WindowLine(Window w, SerialPort& port, Clock& clock)
    : State(w.State), Texts(w.Texts), Log(w.Log), Link(State, port, clock, Op, Log), window(w), base(w.State) {
  Scan.SetEncoderStep(&Encoder);
  Scan.AddCycleObserver(&Views);
  textsLanguage = w.State.Record.Language;
}

WindowLine::~WindowLine() { Shutdown(); }

void WindowLine::Shutdown() {
  runner.Shutdown();
  // Joined: the line's objects are the window's now.
  Link.CloseCommPort();
}

bool WindowLine::Parked() const { return inFlight == 0 || inCall; }

void WindowLine::OnLine(std::function<void()> request) {
  if (Parked()) {
    // The request sees the window's state as it is now (an edit just made),
    // and what it does to the line's state comes back to the window.
    Settle();
    request();
    Settle();
    return;
  }
  std::lock_guard lock(requestsMutex);
  requests.push_back(std::move(request));
}

void WindowLine::Run(LineJob kind, std::function<void()> work, std::function<void()> done) {
  ++inFlight;
  job = kind;
  auto finish = [this, done = std::move(done)] {
    QMetaObject::invokeMethod(
        this,
        [this, done] {
          --inFlight;
          if (inFlight == 0) job = LineJob::None;
          if (done) done();
        },
        Qt::QueuedConnection);
  };
  runner.Post({[this, work = std::move(work), finish](std::stop_token token) {
                 stop = token;
                 {
                   // A request that came after the last job's loop ended is not this job's.
                   std::lock_guard lock(requestsMutex);
                   requests.clear();
                 }
                 // The window's state and texts as the job starts.
                 textsStale = true;
                 Call(nullptr);
                 work();
                 // What the job showed last, and its state, go to the window.
                 Call(nullptr);
                 {
                   // Requests for a loop that has ended are not for the next job.
                   std::lock_guard lock(requestsMutex);
                   requests.clear();
                 }
                 stop = {};
                 finish();
               },
               finish});
}

// ---------------------------------------------------------------------------
// The line's side of the window
// ---------------------------------------------------------------------------

void WindowLine::LineOperator::ShowMessage(BoxKind kind, const std::string& text) {
  line.Call([&] { line.window.Op.ShowMessage(kind, text); });
}

bool WindowLine::LineOperator::AskYesCancel(const std::string& text) {
  bool answer = false;  // Cancel when the window is going
  line.Call([&] { answer = line.window.Op.AskYesCancel(text); });
  return answer;
}

bool WindowLine::LineOperator::AskOkCancel(const std::string& text) {
  bool answer = false;
  line.Call([&] { answer = line.window.Op.AskOkCancel(text); });
  return answer;
}

std::string WindowLine::LineOperator::InputBox(const std::string& caption, const std::string& prompt,
                                               const std::string& defaultText) {
  std::string answer;
  line.Call([&] { answer = line.window.Op.InputBox(caption, prompt, defaultText); });
  return answer;
}

std::string WindowLine::LineOperator::PasswordBox(const std::string& caption, const std::string& prompt) {
  std::string answer;
  line.Call([&] { answer = line.window.Op.PasswordBox(caption, prompt); });
  return answer;
}

void WindowLine::LineOperator::SetStatusText(const std::string& text) {
  line.Call([&] { line.window.Op.SetStatusText(text); });
}

void WindowLine::LineOperator::ProcessPendingEvents() {
  line.Call([&] { line.window.Op.ProcessPendingEvents(); });
  line.RunLineRequests();
}

// Form operations read and change the state: each is a Call.
void WindowLine::LineViews::ReGenarateForm() {
  line.Call([&] { line.window.Form.ReGenarateForm(); });
}
void WindowLine::LineViews::ResetForm() {
  line.Call([&] { line.window.Form.ResetForm(); });
}
void WindowLine::LineViews::SelectMDevicexxx(uint16_t deviceId, uint16_t firmwareRev) {
  line.Call([&] { line.window.Form.SelectMDevicexxx(deviceId, firmwareRev); });
}
void WindowLine::LineViews::Update_Content() {
  line.Call([&] { line.window.Form.Update_Content(); });
}
void WindowLine::LineViews::UIParamsSaved() {
  line.Call([&] { line.window.Form.UIParamsSaved(); });
}
void WindowLine::LineViews::UIParamsChanged() {
  line.Call([&] { line.window.Form.UIParamsChanged(); });
}
void WindowLine::LineViews::TCSensorChangedUpdate(int channel) {
  line.Call([&] { line.window.Form.TCSensorChangedUpdate(channel); });
}

// What a cycle shows waits for the cycle's Call; the arguments are copies.
void WindowLine::LineViews::ShowWatchValues() {
  line.Queue([this] { line.window.Form.ShowWatchValues(); });
}
void WindowLine::LineViews::SetScanToggle(std::string_view caption, WatchColour colour) {
  line.Queue([this, caption = std::string(caption), colour] { line.window.Watch.SetScanToggle(caption, colour); });
}
void WindowLine::LineViews::ShowScanCounters(bool visible, uint32_t scanCount, uint32_t commErrorCount) {
  line.Queue([=, this] { line.window.Watch.ShowScanCounters(visible, scanCount, commErrorCount); });
}
void WindowLine::LineViews::ShowWatchDashes() {
  line.Queue([this] { line.window.Watch.ShowWatchDashes(); });
}
void WindowLine::LineViews::RedrawStatusGrids() {
  line.Queue([this] { line.window.Watch.RedrawStatusGrids(); });
}
void WindowLine::LineViews::SetEncoderPanelEnabled(bool enabled) {
  line.Queue([=, this] { line.window.Watch.SetEncoderPanelEnabled(enabled); });
}
void WindowLine::LineViews::UpdateUstBaskiScan(bool clear) {
  line.Queue([=, this] { line.window.Watch.UpdateUstBaskiScan(clear); });
}
void WindowLine::LineViews::SetCalibrationButton(std::string_view caption, WatchColour colour) {
  line.Queue([this, caption = std::string(caption), colour] { line.window.Calibration.SetCalibrationButton(caption, colour); });
}
void WindowLine::LineViews::EnableHVRACalibrationDataDisplay(bool ohmRow) {
  line.Queue([=, this] { line.window.Calibration.EnableHVRACalibrationDataDisplay(ohmRow); });
}
void WindowLine::LineViews::DisableHVRACalibrationDataDisplay() {
  line.Queue([this] { line.window.Calibration.DisableHVRACalibrationDataDisplay(); });
}
void WindowLine::LineViews::UpdateHVRACalibrationDataDisplay() {
  line.Queue([this] { line.window.Calibration.UpdateHVRACalibrationDataDisplay(); });
}
// The trend takes the cycle from the window's state, reconciled with the
// line's at the cycle's Call.
void WindowLine::LineViews::ScanCycleDone(const SharedState&, bool good) {
  line.Queue([=, this] { line.window.Trend.ScanCycleDone(line.window.State, good); });
}
void WindowLine::LineViews::ScanEnded() {
  line.Queue([this] { line.window.Trend.ScanEnded(); });
}

}  // namespace qel
