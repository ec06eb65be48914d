#include "BusScan.h"

#include "ModbusFrames.h"
#include "model/ModuleConstants.h"

namespace qel {

BusScanResult ScanBus(SharedState& state, ModbusLink& link, const std::vector<BusSetting>& settings,
                      const std::vector<int>& addresses, const BusScanProgress& progress) {
  const FrameLoggingOff quiet(state.Link);
  BusScanResult result;
  const int total = static_cast<int>(settings.size() * addresses.size());
  int probe = 0;
  for (const BusSetting& setting : settings) {
    const auto line = LineSettingsFor(setting.BaudIndex, setting.LineMode);
    if (!line || !link.OpenCommPort(line->Baud, line->Parity, line->StopBits)) {
      result.PortOpened = false;
      result.Failed = setting;
      return result;
    }
    link.SetCommTimeoutMs(kDefaultTimeoutMs);
    for (const int address : addresses) {
      ++probe;
      const auto slave = ModuleAddress(address);
      if (!slave) continue;
      if (progress && !progress(setting, address, probe, total)) {
        result.Stopped = true;
        link.CloseCommPort();
        return result;
      }
      link.ClearBuffers();
      const FrameLengths lengths = BuildReadRequest(link.TxBuffer.data(), kFnReadInput, *slave, kRegDeviceId, 2);
      link.TxLength = lengths.TxLength;
      link.RxExpected = lengths.RxExpected;
      // One request, one time-out: a silent address is not asked again. A
      // late answer from the address before is no reply here (another
      // address byte) and only costs this probe.
      const int received = link.SendAndReceive(0);
      if (link.DeviceLost()) {  // the adapter went: no later address can answer
        link.CloseCommPort();
        result.PortOpened = false;
        result.Failed = setting;
        return result;
      }
      if (received < 0 || link.CheckReply(received) != ReplyCheck::Accepted) continue;
      uint16_t words[2] = {};
      UnpackReplyWords(link.RxBuffer.data(), words, 2);
      result.Found.push_back({address, words[0], words[1], setting});
    }
    link.CloseCommPort();
  }
  return result;
}

}  // namespace qel
