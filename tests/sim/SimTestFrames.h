// Frame helpers for the tests that talk to a simulated module directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ModbusFrames.h"
#include "SimulatedModule.h"

namespace qel::test {

inline std::vector<uint8_t> ReadFrame(uint8_t function, uint8_t address, uint16_t start, uint16_t count) {
  uint8_t buffer[kFrameBufferSize] = {};
  const FrameLengths l = BuildReadRequest(buffer, function, address, start, count);
  return {buffer, buffer + l.TxLength};
}

inline std::vector<uint8_t> WriteFrame(uint8_t address, uint16_t start, const std::vector<uint16_t>& words) {
  uint8_t buffer[kFrameBufferSize] = {};
  const FrameLengths l =
      BuildWriteRequest(buffer, words.data(), kFnWriteMultiple, address, start, static_cast<uint16_t>(words.size()));
  return {buffer, buffer + l.TxLength};
}

// Talks to one module at a time the caller moves on.
struct ModuleTalk {
  SimulatedModule& Module;
  int64_t NowMs = 0;
  uint8_t Address = 11;

  std::optional<ModuleReply> Send(const std::vector<uint8_t>& frame) { return Module.Handle(frame, NowMs); }

  // The words of a read, or nothing when the reply is missing, broken or an exception.
  std::optional<std::vector<uint16_t>> Read(uint8_t function, uint16_t start, uint16_t count) {
    const auto reply = Send(ReadFrame(function, Address, start, count));
    if (!reply || reply->Bytes.size() != 2u * count + 5 || !CheckReplyCrc(reply->Bytes.data(), reply->Bytes.size()))
      return std::nullopt;
    std::vector<uint16_t> words(count);
    UnpackReplyWords(reply->Bytes.data(), words.data(), count);
    return words;
  }

  // 0 when the module echoed the write, its exception code otherwise, -1 for silence.
  int Write(uint16_t start, const std::vector<uint16_t>& words) {
    const auto request = WriteFrame(Address, start, words);
    const auto reply = Send(request);
    if (!reply) return -1;
    if (reply->Bytes.size() == 5 && (reply->Bytes[1] & 0x80)) return reply->Bytes[2];
    const bool echo = reply->Bytes.size() == 8 && std::equal(request.begin(), request.begin() + 6, reply->Bytes.begin());
    return echo && CheckReplyCrc(reply->Bytes.data(), 8) ? 0 : -2;
  }
};

}  // namespace qel::test
