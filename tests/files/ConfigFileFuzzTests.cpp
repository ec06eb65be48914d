// Mutated configuration files from a fixed seed, each judged against the
// reader's rules worked out here on the raw bytes: either accepted exactly
// as the rules say, or refused with its boxes and the record untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "FileTestSupport.h"
#include "QELLanguages.h"

using namespace qel;
using namespace qel::testing;

namespace {

struct Verdict {
  bool Accepted;
  std::vector<Box> Boxes;
};

// The reader's rules on the raw bytes of a file.
Verdict Judge(const std::vector<uint8_t>& b) {
  const Box notRecognized = ErrorBox(DefaultText(Txt::dialog_filenotgoodstr));
  const size_t n = b.size();
  if (n > 808) return {false, {ErrorBox(DefaultText(Txt::dialog_filesizelargerstr)), notRecognized}};
  if (n < 28 || LittleU32(b, 8) != n || LittleU32(b, 4) != 0x73DE86A9u) return {false, {notRecognized}};
  std::vector<uint8_t> zeroed = b;
  PutLittleU32(zeroed, 0, 0);
  if (ReferenceCrc(zeroed.data(), n) != LittleU32(b, 0)) return {false, {notRecognized}};

  std::vector<Box> boxes;
  const uint32_t version = LittleU32(b, 12);
  if ((version >> 8) > 0x000102) return {false, {ErrorBox(DefaultText(Txt::dialog_programnewversionstr)), notRecognized}};
  if ((version >> 8) < 0x000102)
    boxes.push_back(WarningBox(std::string(DefaultText(Txt::dialog_programolderversionstr)) + FormatVersionText(version)));
  const int device = b[24] | b[25] << 8;
  const int firmware = b[26] | b[27] << 8;
  const int catalogue[] = {0, 115, 115, 114, 114};
  if (device < 1 || device > 4) {
    boxes.push_back(ErrorBox(DefaultText(Txt::dialog_unknowndevicestr)));
    boxes.push_back(notRecognized);
    return {false, boxes};
  }
  if (firmware / 10 < catalogue[device] / 10) boxes.push_back(WarningBox(DefaultText(Txt::dialog_olderdevicestr)));
  if (firmware / 10 > catalogue[device] / 10) boxes.push_back(WarningBox(DefaultText(Txt::dialog_newerdevicestr)));
  return {true, boxes};
}

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  bool Chance(int percent) { return Below(100) < percent; }

  std::vector<uint8_t> NextFile() {
    std::vector<uint8_t> b = SealedModelFile();
    switch (Below(7)) {
      case 0:  // noise of any length
        b.resize(static_cast<size_t>(Below(901)));
        for (auto& byte : b) byte = static_cast<uint8_t>(Below(256));
        break;
      case 1:  // cut anywhere
        b.resize(static_cast<size_t>(Below(809)));
        break;
      case 2:  // grow past the record
        b.resize(static_cast<size_t>(809 + Below(92)), static_cast<uint8_t>(Below(256)));
        break;
      case 3:  // header bytes scrambled
        for (int k = 1 + Below(4); k > 0; --k) b[static_cast<size_t>(Below(28))] = static_cast<uint8_t>(Below(256));
        break;
      case 4: {  // format versions around ours
        static constexpr uint32_t kVersions[] = {0x00010200, 0x000102FF, 0x00010300, 0x00010101,
                                                 0x000101FF, 0x00000000, 0xFFFFFFFF, 0x00020202};
        PutLittleU32(b, 12, Chance(70) ? kVersions[Below(8)] : static_cast<uint32_t>(random_()));
        break;
      }
      case 5:  // device and firmware
        PutLittleU16(b, 24, static_cast<uint16_t>(Chance(80) ? Below(7) : Below(65536)));
        PutLittleU16(b, 26, static_cast<uint16_t>(Chance(80) ? Below(300) : Below(65536)));
        break;
      default:  // bytes anywhere
        for (int k = 1 + Below(8); k > 0; --k)
          b[static_cast<size_t>(Below(808))] ^= static_cast<uint8_t>(1 + Below(255));
        break;
    }
    // Most files get a matching size field and checksum so the later checks are reached.
    if (b.size() >= 28 && Chance(65)) Reseal(b, Chance(90));
    return b;
  }

 private:
  std::vector<uint8_t> SealedModelFile() {
    SharedState s;
    ResetSharedState(s);
    const DeviceModel& model = *ModelAt(1 + Below(4));
    s.Record.DeviceId = model.DeviceId;
    s.Record.FirmwareRev = model.FirmwareRevision;
    std::vector<uint8_t> b = Bytes(s.Record);
    for (size_t at = 28; at < b.size(); ++at)
      if (Chance(20)) b[at] = static_cast<uint8_t>(Below(256));
    const size_t length = Chance(85) ? 808 : static_cast<size_t>(28 + Below(781));
    b.resize(length);
    Reseal(b);
    return b;
  }

  std::mt19937 random_;
};

TEST(ConfigFileFuzz, SeededFilesAreJudgedByTheRules) {
  ScratchFolder dir;
  const fs::path path = dir / "fuzz.qel";
  Mutator mutate(20240611);
  int accepted = 0;
  int refused = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::vector<uint8_t> file = mutate.NextFile();
    WriteBytes(path, file);
    const Verdict verdict = Judge(file);

    SharedState state;
    ResetSharedState(state);
    state.Record.Image.SetPair[5].SET_1 = static_cast<int16_t>(i);
    state.CurrentFileName = "before.qel";
    std::vector<uint8_t> expected = Bytes(state.Record);
    if (verdict.Accepted) {
      std::copy(file.begin(), file.end(), expected.begin());
      PutLittleU32(expected, 0, 0);
      // The four alarm blocks keep to the channels the file's model has
      // (models 1 and 3 have one, 2 and 4 two).
      const int channels = (expected[24] % 2 == 1) ? 1 : 2;
      for (size_t a = 0; a < 4; ++a) {
        const size_t at = 552 + 12 * a;
        const int16_t kept = static_cast<int16_t>(std::clamp<int>(static_cast<int16_t>(expected[at] | expected[at + 1] << 8), 1, channels));
        PutLittleU16(expected, at, static_cast<uint16_t>(kept));
      }
    }

    StrictOperator op;
    const bool result = ReadConfigFile(state, op, path.string());
    ASSERT_EQ(result, verdict.Accepted) << "file " << i << ", " << file.size() << " bytes";
    ASSERT_EQ(op.Boxes, verdict.Boxes) << "file " << i;
    ASSERT_EQ(Bytes(state.Record), expected) << "file " << i;
    ASSERT_EQ(state.CurrentFileName, result ? path.string() : "before.qel") << "file " << i;
    (result ? accepted : refused)++;
  }
  // The mutations reach both outcomes in numbers.
  EXPECT_GT(accepted, 500);
  EXPECT_GT(refused, 500);
}

TEST(ConfigFileFuzz, SeededBytesInMemory) {
  Mutator mutate(7);
  for (int i = 0; i < 50000; ++i) {
    const std::vector<uint8_t> file = mutate.NextFile();
    if (file.size() > 808) continue;  // the size is the file reader's check
    const Verdict verdict = Judge(file);
    StrictOperator op;
    ASSERT_EQ(CheckConfigBytes(file, op), verdict.Accepted) << "case " << i;
    std::vector<Box> boxes = verdict.Boxes;
    if (!verdict.Accepted) boxes.pop_back();  // the closing box is the file reader's
    ASSERT_EQ(op.Boxes, boxes) << "case " << i;
  }
}

}  // namespace
