// The .qel reader and writer: checksum, the byte layout of a written file,
// every check of the reader with its boxes in order, and the record left
// untouched by every refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "FileTestSupport.h"
#include "QELLanguages.h"

using namespace qel;
using namespace qel::testing;

namespace {

// Builds configuration files as byte vectors, alters them, and checks what the reader and writer
// do with them. ModelFile supplies a valid sealed file from a workspace of its own; a test changes
// its bytes, writes them into the scratch folder and hands the path to ReadConfigFile, while the
// write tests start from the fixture's record. Results are judged by the returned bool, the boxes
// collected in op, and the record and file name left in the state. A changed file has to be sealed
// again, or the checksum check answers before the check under test. The box below comes last in
// each refusal expected of the reader.
const Box kNotRecognized = ErrorBox(DefaultText(Txt::dialog_filenotgoodstr));

class ConfigFileTest : public ::testing::Test {
 protected:
  // Every test starts with model 1 loaded. The bin folder is the parent of the program path given
  // to the form.
  void SetUp() override {
    fs::create_directories(dir / "bin");
    form.NewModel(1);
  }

  // A sealed file of the given model with a few values off their defaults.
  std::vector<uint8_t> ModelFile(int position, uint16_t firmware = 0) {
    // A separate state and form keep the fixture's record out of this, so a test can build a file
    // and still compare state.Record before and after. A firmware of 0 keeps the revision NewModel
    // chose. Sealing comes last because the checksum covers the values set here.
    SharedState s;
    RecordingForm f(s, dir / "bin" / "vantoro");
    f.NewModel(position);
    s.Record.Image.SetPair[0].SET_1 = -25;
    s.Record.Image.AlarmBlockParams[3].RAlr = 77;
    s.Record.Image.OutputParams[7] = 30;
    if (firmware) s.Record.FirmwareRev = firmware;
    std::vector<uint8_t> b = Bytes(s.Record);
    Reseal(b);
    return b;
  }

  ScratchFolder dir;
  SharedState state;
  StrictOperator op;
  // Built from state and dir, so it has to be declared after both: members are initialised in
  // declaration order.
  RecordingForm form{state, dir / "bin" / "vantoro"};
};

TEST(ConfigCrc, MatchesItsDefinition) {
  // The usual check string for CRC-32. The common variant, zlib's crc32 started from 0, gives
  // 0xCBF43926; this format starts it from 0xFFFFFFFF, which gives 0xD202D277. The reference
  // function is held to the same constant first, so that comparing against it below means
  // something.
  const std::string check = "123456789";
  const auto* digits = reinterpret_cast<const uint8_t*>(check.data());
  EXPECT_EQ(ConfigCrc32({digits, check.size()}), 0xD202D277u);
  EXPECT_EQ(ReferenceCrc(digits, check.size()), 0xD202D277u);

  std::vector<uint8_t> block(808);
  // Since 37 is odd, any 256 neighbouring bytes are all different, so swapped or skipped bytes
  // change the input. The cast wraps: i = 7 gives 270, stored as 14.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
  // No bytes, a single byte, a bare header and a whole record.
  for (size_t n : {size_t{0}, size_t{1}, size_t{28}, size_t{808}})
    EXPECT_EQ(ConfigCrc32({block.data(), n}), ReferenceCrc(block.data(), n)) << n << " bytes";
}

TEST_F(ConfigFileTest, FreshModelOneFileHasItsLayoutAndReopensSilently) {
  // Set off to the side of the record, yet expected in the file: it must reach bytes 20 to 23 of
  // the header as 0x14.
  state.ComPortNumber = 20;
  const fs::path path = dir / "fresh.qel";
  ASSERT_TRUE(WriteConfigFile(state, op, path.string()));
  EXPECT_EQ(state.CurrentFileName, path.string());

  const std::vector<uint8_t> file = ReadBytes(path);
  ASSERT_EQ(file.size(), 808u);
  // Bytes 4 to 27, little-endian: the magic, the size 0x328 = 808 at 8, the format 0x00010202 at
  // 12, the port 20 at 20, device 1 at 24 and firmware 0x73 = 115 at 26. The checksum in bytes 0
  // to 3 is left out here and recomputed below.
  const std::vector<uint8_t> header = {0xA9, 0x86, 0xDE, 0x73, 0x28, 0x03, 0x00, 0x00, 0x02, 0x02, 0x01, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x73, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 4, file.begin() + 28), header);
  std::vector<uint8_t> zeroed = file;
  // The checksum lies inside the bytes it covers, so it is computed with its own field at zero.
  PutLittleU32(zeroed, 0, 0);
  EXPECT_EQ(LittleU32(file, 0), ReferenceCrc(zeroed.data(), zeroed.size()));
  // The record in memory keeps the CRC it was saved with; the rest is the record.
  EXPECT_EQ(file, Bytes(state.Record));

  SharedState reopened;
  StrictOperator quiet;
  ASSERT_TRUE(ReadConfigFile(reopened, quiet, path.string()));
  EXPECT_EQ(quiet.Boxes, std::vector<Box>{});
  // Reading clears the checksum field, so the reopened record equals the zeroed copy and not the
  // file itself.
  EXPECT_EQ(Bytes(reopened.Record), zeroed);
  EXPECT_EQ(reopened.CurrentFileName, path.string());
}

TEST_F(ConfigFileTest, ReaderChecksInOrder) {
  const std::string older = std::string(DefaultText(Txt::dialog_programolderversionstr));
  const Box olderFirmware = WarningBox(DefaultText(Txt::dialog_olderdevicestr));
  const Box newerFirmware = WarningBox(DefaultText(Txt::dialog_newerdevicestr));
  const Box unknownDevice = ErrorBox(DefaultText(Txt::dialog_unknowndevicestr));
  const Box newerProgram = ErrorBox(DefaultText(Txt::dialog_programnewversionstr));
  const Box tooLarge = ErrorBox(DefaultText(Txt::dialog_filesizelargerstr));
  // The format word holds major, minor and revision: 0x00010101 is shown as "V1.1 Rev : A" and
  // 0x00010002 as "V1.0 Rev : B". Sealing afterwards lets the file get past the checksum to the
  // version check.
  auto version = [](uint32_t v) { return [v](std::vector<uint8_t>& b) { PutLittleU32(b, 12, v), Reseal(b); }; };
  auto device = [](uint16_t id, uint16_t fw) {
    return [id, fw](std::vector<uint8_t>& b) { PutLittleU16(b, 24, id), PutLittleU16(b, 26, fw), Reseal(b); };
  };
  auto truncate = [](size_t n, bool reseal) {
    return [n, reseal](std::vector<uint8_t>& b) {
      b.resize(n);
      if (reseal) Reseal(b);
    };
  };

  struct Case {
    const char* Name;
    // Changes a copy of the good 808-byte file in place, its length included.
    std::function<void(std::vector<uint8_t>&)> Shape;
    // Compared as a whole list, so both the number of boxes and their order count. Warnings may
    // appear on an accepted file, which is why Accepted is stated separately.
    std::vector<Box> Boxes;
    bool Accepted;
  };
  // The rows sit on both sides of each limit. 28 bytes is the shortest accepted file and 808 the
  // longest. The revision byte does not make a format newer: 0x000102FF passes, 0x00010300 is
  // refused. Devices 1, 3 and 4 pass while 0, 5 and 0xFFFF do not. For model 1, firmware 105 and
  // 120 only warn and 119 is silent. The last two rows fix the order: the version is reported
  // before the device or its firmware.
  const std::vector<Case> cases = {
      {"as written", [](auto&) {}, {}, true},
      {"empty", truncate(0, false), {kNotRecognized}, false},
      {"27 bytes", truncate(27, false), {kNotRecognized}, false},
      {"27 bytes sealed as a record of 27", truncate(27, true), {kNotRecognized}, false},
      {"807 bytes, size field 808", truncate(807, false), {kNotRecognized}, false},
      {"header only, sealed", truncate(28, true), {}, true},
      {"older layout of 500 bytes", truncate(500, true), {}, true},
      {"one byte appended", [](auto& b) { b.push_back(0); }, {tooLarge, kNotRecognized}, false},
      {"appended and resealed", [](auto& b) { b.push_back(0), Reseal(b); }, {tooLarge, kNotRecognized}, false},
      {"wrong magic, resealed", [](auto& b) { b[4] ^= 1, Reseal(b); }, {kNotRecognized}, false},
      {"size field 807", [](auto& b) { PutLittleU32(b, 8, 807), Reseal(b, false); }, {kNotRecognized}, false},
      {"format 1.2 revision 255", version(0x000102FF), {}, true},
      {"format 1.2 revision 0", version(0x00010200), {}, true},
      {"format 1.3", version(0x00010300), {newerProgram, kNotRecognized}, false},
      {"format 2.0", version(0x00020000), {newerProgram, kNotRecognized}, false},
      {"format 1.1 A", version(0x00010101), {WarningBox(older + "V1.1 Rev : A")}, true},
      {"format 1.0 B", version(0x00010002), {WarningBox(older + "V1.0 Rev : B")}, true},
      {"device 0", device(0, 115), {unknownDevice, kNotRecognized}, false},
      {"device 5", device(5, 115), {unknownDevice, kNotRecognized}, false},
      {"device 0xFFFF", device(0xFFFF, 115), {unknownDevice, kNotRecognized}, false},
      {"model 3", device(3, 114), {}, true},
      {"model 4", device(4, 114), {}, true},
      {"model 1 firmware 105", device(1, 105), {olderFirmware}, true},
      {"model 1 firmware 119", device(1, 119), {}, true},
      {"model 1 firmware 120", device(1, 120), {newerFirmware}, true},
      {"model 4 firmware 0", device(4, 0), {olderFirmware}, true},
      {"old format and old firmware",
       [](auto& b) { PutLittleU32(b, 12, 0x00010101), PutLittleU16(b, 26, 99), Reseal(b); },
       {WarningBox(older + "V1.1 Rev : A"), olderFirmware},
       true},
      {"old format, unknown device",
       [](auto& b) { PutLittleU32(b, 12, 0x00010101), PutLittleU16(b, 24, 9), Reseal(b); },
       {WarningBox(older + "V1.1 Rev : A"), unknownDevice, kNotRecognized},
       false},
  };

  const std::vector<uint8_t> good = ModelFile(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> file = good;
    c.Shape(file);
    const fs::path path = dir / "case.qel";
    WriteBytes(path, file);

    // The record holds model 2 while the file is built from model 1, so bytes that were wrongly
    // copied, or wrongly left alone, show up in the comparison.
    form.NewModel(2);
    state.Record.Image.SetPair[1].SET_2 = 321;
    state.CurrentFileName = "previous.qel";
    const std::vector<uint8_t> before = Bytes(state.Record);
    op.Boxes.clear();

    EXPECT_EQ(ReadConfigFile(state, op, path.string()), c.Accepted);
    EXPECT_EQ(op.Boxes, c.Boxes);
    std::vector<uint8_t> expected = before;
    if (c.Accepted) {
      // A short file replaces only the front of the record: 500 bytes leave the last 308 as they
      // were, and a bare header leaves 780. The copy fits because no accepted row is longer than
      // the record's 808 bytes.
      std::copy(file.begin(), file.end(), expected.begin());
      PutLittleU32(expected, 0, 0);
    }
    EXPECT_EQ(Bytes(state.Record), expected);
    EXPECT_EQ(state.CurrentFileName, c.Accepted ? path.string() : "previous.qel");
  }
}

// A file whose alarm blocks name input channels its model lacks: the record
// takes the nearest channel the model has, as the window's selector shows it.
TEST_F(ConfigFileTest, AlarmChannelsOutsideTheModelAreBroughtIntoIt) {
  struct Case {
    int Model;
    int16_t InFile;
    int16_t Kept;
  };
  // The channel is brought into 1 to the model's channel count, which is 1 for model 1 and 2 for
  // model 2. So 4 becomes 1 in model 1, 3 becomes 2 in model 2, and 0 or -1 becomes 1. Channels
  // already in range stay.
  for (const Case& c : {Case{1, 2, 1}, Case{1, 4, 1}, Case{1, 0, 1}, Case{1, -1, 1}, Case{1, 1, 1}, Case{2, 2, 2},
                        Case{2, 3, 2}, Case{2, 0, 1}, Case{2, 32767, 2}}) {
    SCOPED_TRACE(::testing::Message() << "model " << c.Model << ", channel " << c.InFile);
    std::vector<uint8_t> b = ModelFile(c.Model);
    const size_t firstAlarm = offsetof(ConfigRecord, Image) + offsetof(RegisterImage, AlarmBlockParams);
    // An alarm block is six 16-bit words, 12 bytes, with the channel first. The cast keeps the bit
    // pattern: -1 is stored as 0xFFFF and reads back as -1.
    for (size_t a = 0; a < 4; ++a) PutLittleU16(b, firstAlarm + 12 * a, static_cast<uint16_t>(c.InFile));
    // The words of alarm 1 stay as they are; they are now read in the kept channel's scale.
    PutLittleU16(b, firstAlarm + 2, 1234);
    Reseal(b);
    const fs::path path = dir / "foreign.qel";
    WriteBytes(path, b);
    SharedState opened;
    StrictOperator quiet;
    ASSERT_TRUE(ReadConfigFile(opened, quiet, path.string()));
    for (int a = 0; a < 4; ++a) EXPECT_EQ(opened.Record.Image.AlarmBlockParams[a].ALR_ChNo, c.Kept) << "alarm " << a + 1;
    EXPECT_EQ(opened.Record.Image.AlarmBlockParams[0].AbsAlr_SET, 1234);
    const std::vector<uint8_t> kept = Bytes(opened.Record);
    // Four blocks of 12 bytes make the 48 skipped here. Starting past them also leaves out the
    // checksum and the channels, which the reader changes.
    EXPECT_TRUE(std::equal(b.begin() + firstAlarm + 48, b.end(), kept.begin() + firstAlarm + 48))
        << "the record past the fourth alarm is the file's";
  }
}

TEST_F(ConfigFileTest, EverySingleByteChangeIsRefused) {
  const std::vector<uint8_t> good = ModelFile(2);
  const fs::path path = dir / "changed.qel";
  const std::vector<uint8_t> before = Bytes(state.Record);
  for (size_t at = 0; at < good.size(); ++at) {
    // None of the three is 0 modulo 256, so the byte really changes; adding 0xFF is the same as
    // subtracting 1.
    for (uint8_t delta : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> file = good;
      file[at] = static_cast<uint8_t>(file[at] + delta);
      WriteBytes(path, file);
      op.Boxes.clear();
      ASSERT_FALSE(ReadConfigFile(state, op, path.string())) << "byte " << at << " + " << int(delta);
      // One box only, even where the changed byte is the format or the device. Byte 13 going from
      // 2 to 3 would read as format 1.3, but the checksum is judged first and no newer-version box
      // may appear.
      ASSERT_EQ(op.Boxes, std::vector<Box>{kNotRecognized}) << "byte " << at;
      ASSERT_EQ(Bytes(state.Record), before) << "byte " << at;
    }
  }
}

TEST_F(ConfigFileTest, PathsThatAreNotReadableFiles) {
  fs::create_directories(dir / "folder.qel");
  struct Case {
    const char* Name;
    fs::path Path;
    std::vector<Box> Boxes;
  };
  // The number after the text is the Linux errno: 2 for a missing path, 21 for a directory. The
  // open error comes first, then the general refusal.
  const std::vector<Case> cases = {
      {"missing",
       dir / "missing.qel",
       {ErrorBox(std::string(DefaultText(Txt::dialog_fileopenerrorstr)) + "2"), kNotRecognized}},
      {"a folder",
       dir / "folder.qel",
       {ErrorBox(std::string(DefaultText(Txt::dialog_fileopenerrorstr)) + "21"), kNotRecognized}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    op.Boxes.clear();
    const std::vector<uint8_t> before = Bytes(state.Record);
    EXPECT_FALSE(ReadConfigFile(state, op, c.Path.string()));
    EXPECT_EQ(op.Boxes, c.Boxes);
    EXPECT_EQ(Bytes(state.Record), before);
  }
}

TEST_F(ConfigFileTest, WriteFailuresKeepThePreviousFileAndName) {
  const fs::path existing = dir / "kept.qel";
  // Model 2's file, while the state holds model 1, so even a partly replaced file would differ
  // from it.
  const std::vector<uint8_t> previous = ModelFile(2);
  WriteBytes(existing, previous);
  fs::create_directories(dir / "folder.qel");
  WriteBytes(dir / "plain-file", {1, 2, 3});

  struct Case {
    const char* Name;
    fs::path Path;
    std::string Box;
    bool LimitSize;
  };
  const std::string opening(DefaultText(Txt::dialog_fileopenerrorstr));
  const std::string writing(DefaultText(Txt::dialog_filewriteerrorstr));
  // Linux errno values again: 2 no such path, 20 a path component is not a directory, 21 the
  // target is one, 27 file too large. The first three use the opening text, the last the writing
  // text.
  const std::vector<Case> cases = {
      {"folder does not exist", dir / "no-such-folder" / "a.qel", opening + "2", false},
      {"folder is a plain file", dir / "plain-file" / "a.qel", opening + "20", false},
      {"target is a folder", dir / "folder.qel", opening + "21", false},
      {"write cut short over an existing file", existing, writing + "27", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    state.CurrentFileName = "previous.qel";
    op.Boxes.clear();
    bool written;
    {
      // The optional confines the limit to this block and to the row that asks for it, so it is
      // gone before the checks below run.
      std::optional<FileSizeLimit> limit;
      if (c.LimitSize) limit.emplace();
      written = WriteConfigFile(state, op, c.Path.string());
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(op.Boxes, std::vector<Box>{ErrorBox(c.Box)});
    EXPECT_EQ(state.CurrentFileName, "previous.qel");
    EXPECT_EQ(ReadBytes(existing), previous);
  }
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order. The bin folder in the list comes from SetUp.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bin", "folder.qel", "kept.qel", "plain-file"}));
}

TEST_F(ConfigFileTest, ReplacingAFileKeepsItsLinkAndPermissions) {
  const fs::path real = dir / "real.qel";
  WriteBytes(real, ModelFile(3));
  // Mode 0640, given explicitly so that the check does not depend on the mode new files get by
  // default.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, dir / "link.qel");

  ASSERT_TRUE(WriteConfigFile(state, op, (dir / "link.qel").string()));
  // Putting a new file at the link's own path would turn the link into a plain file and leave
  // real.qel with model 3's bytes. The save has to land on the link's target.
  EXPECT_TRUE(fs::is_symlink(dir / "link.qel"));
  EXPECT_EQ(ReadBytes(real), Bytes(state.Record));
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file its user may only read, in a folder they may write to (where a save
// could put a new file in its place): refused. As an ordinary user.
TEST_F(ConfigFileTest, ReadOnlyFileIsRefusedLikeOpeningIt) {
  // The user the checks run as must be able to create the file here; the read-only mode of the
  // file is then the only obstacle. Errno 13 is permission denied.
  fs::permissions(dir.Path(), fs::perms::all);
  const fs::path path = dir / "readonly.qel";
  const std::vector<uint8_t> previous = ModelFile(1);
  const bool ran = ChecksAsOrdinaryUser([&] {
    WriteBytes(path, previous);
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_FALSE(WriteConfigFile(state, op, path.string()));
    EXPECT_EQ(op.Boxes, std::vector<Box>{ErrorBox(std::string(DefaultText(Txt::dialog_fileopenerrorstr)) + "13")});
    EXPECT_EQ(ReadBytes(path), previous);
  });
  if (!ran) GTEST_SKIP() << "cannot run as an ordinary user here";
}

}  // namespace

namespace {

TEST_F(ConfigFileTest, NameNearTheLengthLimitCanBeReplaced) {
  // 254 characters with the extension, one below the 255-byte name limit of common Linux file
  // systems. A temporary name made by adding a suffix to this one would soon be too long.
  const fs::path path = dir / (std::string(250, 'n') + ".qel");
  WriteBytes(path, {1});
  ASSERT_TRUE(WriteConfigFile(state, op, path.string()));
  EXPECT_EQ(op.Boxes, std::vector<Box>{});
  EXPECT_EQ(ReadBytes(path), Bytes(state.Record));
}

}  // namespace
