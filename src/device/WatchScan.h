// The watch scan: a loop inside the Scan toggle's click that reads the
// module's live state without pause while the window stays usable. The port
// stays open for the whole scan, so every other device operation meets
// PortOpen and refuses. Once per cycle the window processes its pending events
// (Operator::ProcessPendingEvents); a second click, an edit or a
// re-initialisation seen there ends the loop after that cycle.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "ModbusLink.h"
#include "WatchDisplay.h"
#include "model/Ports.h"
#include "model/QEL_Declarations.h"

namespace qel {

// What the scan asks of the Watch and Encoder tabs besides the live values
// (which it shows through FormOperations::ShowWatchValues after a good cycle).
class WatchView {
 public:
  virtual ~WatchView() = default;
  // TP_HVRWatchScanButton: "Stop" while scanning (green after a good cycle, red
  // and neutral by turns while cycles fail), "Scan" and neutral at rest.
  virtual void SetScanToggle(std::string_view caption, WatchColour colour) = 0;
  // L_HVRA_ScanCount and L_HVRA_CommErrCount (ScanCountText,
  // CommErrorCountText): shown with these counts, or hidden.
  virtual void ShowScanCounters(bool visible, uint32_t scanCount, uint32_t commErrorCount) = 0;
  // ShowWatchValues with forceDashes: "---" in every watch label.
  virtual void ShowWatchDashes() = 0;
  // Repaints SG_HVRAStatus, SG_HVRAStatusCRC and SG_HVRAUstBaskiStatus.
  virtual void RedrawStatusGrids() = 0;
  // P_HVRAxxxEncoder: enabled only while a scan runs; redrawn when disabled.
  virtual void SetEncoderPanelEnabled(bool enabled) = 0;
  // UpdateUstBaskiScan: encoder values shown (false) or zeroed and dashed
  // (true); does nothing outside encoder mode.
  virtual void UpdateUstBaskiScan(bool clear) = 0;
};

// The encoder part of a read cycle, run only in encoder mode after the status
// words were read: read the encoder variables, or execute the pending encoder
// command and write its code. False when a transaction failed.
class EncoderScanStep {
 public:
  virtual ~EncoderScanStep() = default;
  virtual bool Run(SharedState& state, ModbusLink& link) = 0;
};

// Told after every cycle of a scan, once the cycle's values are in the shared
// state (good) or the cycle has failed, and once when the scan has ended. It
// must not stop the scan: what goes wrong on its side stays on its side.
class ScanCycleObserver {
 public:
  virtual ~ScanCycleObserver() = default;
  virtual void ScanCycleDone(const SharedState& state, bool good) = 0;
  virtual void ScanEnded() {}
};

// Every channel's live values invalid and the status words 0..4 cleared; the
// CRC and encoder flag words keep their last values (their grids are hidden
// behind IoStatusValid).
void ClearLiveState(SharedState& state);

// One read cycle on the open port: each channel of the connected model, then
// the input/output status words, then the encoder step in encoder mode. Stops
// at the first failed transaction. An unknown device type shows its box and
// transfers nothing.
bool ReadLiveState(SharedState& state, ModbusLink& link, Operator& op, EncoderScanStep* encoder = nullptr);

// A pulled adapter is reopened at most this often while a scan runs; the wait
// is cut into slices so that a Stop click is seen at once.
inline constexpr int kReopenIntervalMs = 500;
inline constexpr int kReopenSliceMs = 50;

// Reopens the device under a held port after the serial layer reported it
// gone, by name, at the pace above: the window's scan and the command line's
// watch both come back this way once the adapter is plugged in again.
class LostDeviceReopener {
 public:
  explicit LostDeviceReopener(ModbusLink& link) : link_(link) {}
  // The pace counts from now (the scan's start).
  void Restart() { lastAttemptMs_ = link_.LinkClock().NowMs(); }
  // Waits for the next attempt's slot, calling `stillWanted` after each slice
  // (the window handles its events there), then reopens. False when the
  // device is still missing or `stillWanted` said no.
  bool Reopen(const std::function<bool()>& stillWanted);

 private:
  ModbusLink& link_;
  int64_t lastAttemptMs_ = 0;
};

class WatchScan {
 public:
  WatchScan(SharedState& state, ModbusLink& link, Operator& op, FormOperations& form, WatchView& view);
  WatchScan(const WatchScan&) = delete;
  WatchScan& operator=(const WatchScan&) = delete;

  // The encoder step of each cycle; none until the encoder functions plug in.
  void SetEncoderStep(EncoderScanStep* step) { encoder_ = step; }

  // Those told of every cycle (the trend view, its recording).
  void AddCycleObserver(ScanCycleObserver* observer);
  void RemoveCycleObserver(ScanCycleObserver* observer);

  // Starts a scan and returns when it has ended, or asks a running one to stop.
  void TP_HVRWatchScanButtonClick();

  // Ends a running scan from outside its loop (the window closing): the loop
  // stops after the event processing that called this, and the port is
  // released at once. Nothing when no scan runs.
  void StopScan();

  bool Running() const { return inLoop_; }
  // Cycles of the current (or last) scan, good or failed, and the failed ones.
  uint32_t ScanCount() const { return scanCount_; }
  uint32_t CommErrorCount() const { return commErrorCount_; }

 private:
  void RunLoop();
  void EndScan();

  SharedState& state_;
  ModbusLink& link_;
  Operator& op_;
  FormOperations& form_;
  WatchView& view_;
  EncoderScanStep* encoder_ = nullptr;
  std::vector<ScanCycleObserver*> observers_;
  bool inLoop_ = false;
  LostDeviceReopener reopener_;
  // 32-bit counters; past 4,294,967,295 they wrap, and the failure blinking
  // (odd or even ScanCount) carries on.
  uint32_t scanCount_ = 0;
  uint32_t commErrorCount_ = 0;
};

}  // namespace qel
