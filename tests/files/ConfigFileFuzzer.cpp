// libFuzzer entry for the configuration file checks. Each input is judged as
// it is and once more with its size field and checksum made to match, so that
// the checks behind the checksum (version, device, firmware) are explored too.
// Any bytes must be judged without reading past them, and an accepted file
// must satisfy the header rules.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "../support/RecordingOperator.h"
#include "ConfigFile.h"

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Judge(const uint8_t* data, size_t size) {
  qel::test::RecordingOperator op;
  if (!qel::CheckConfigBytes(std::span<const uint8_t>(data, size), op)) return;
  // Accepted: a whole header whose size field is the length, our magic, a
  // matching checksum, a known device and a format no newer than ours.
  if (size < 28 || U32(data + 8) != size || U32(data + 4) != qel::kConfigMagic) std::abort();
  std::vector<uint8_t> zeroed(data, data + size);
  PutU32(zeroed.data(), 0);
  if ((crc32(0xFFFFFFFFul, zeroed.data(), static_cast<uInt>(size)) & 0xFFFFFFFFul) != U32(data)) std::abort();
  if ((U32(data + 12) & 0xFFFFFF00u) > 0x00010200u) std::abort();
  if (qel::DeviceIndexOf(static_cast<uint16_t>(data[24] | data[25] << 8)) == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qel::kRecordSize) return -1;
  Judge(data, size);
  if (size >= 12) {
    // An exact-size copy, so that the sanitizers see any read past the end.
    std::vector<uint8_t> sealed(data, data + size);
    PutU32(sealed.data() + 8, static_cast<uint32_t>(size));
    PutU32(sealed.data(), 0);
    PutU32(sealed.data(), static_cast<uint32_t>(crc32(0xFFFFFFFFul, sealed.data(), static_cast<uInt>(size))));
    Judge(sealed.data(), sealed.size());
  }
  return 0;
}
