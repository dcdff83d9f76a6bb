// The Linux CD audio stand-in: virtual discs from a table of contents, drives
// and disc images through libcdio, and the driver reading them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/vcddb.h"
#include "platform/cdaudio.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"
#include "platform/host_cdaudio.h"

namespace vcddb::test {
namespace {

// Checks the CD audio layer from both ends: what it accepts or refuses when a disc is opened, and
// what its status queries answer. Discs come either from a text table of contents or from a drive
// or image path, and each open gives a device id. The tests query that id directly, or hand it to
// ReadToc or DBGetDiscID and look at the shared DiscToc. A driver test must call Attach before
// such a read, and DiscToc holds only the latest one. Opened ids are collected so that the fixture
// can close them.
constexpr platform::CdDevice kUntouched = 0xBEEF;
constexpr std::uint32_t kItem = platform::CD_STATUS_ITEM | platform::CD_WAIT;
// With the track flag a query is about the track in dwTrack; without it, CD_STATUS_LENGTH gives
// the whole disc's length.
constexpr std::uint32_t kTrackItem = kItem | platform::CD_TRACK;

// Opens the devices it is given and closes them at the end of the test.
class CdDeviceTest : public DriverTest {
 protected:
  void TearDown() override {
    // An id can be listed twice, since DeviceIdsAreSmallAndReused closes one and gets it again
    // from the next open. CloseCdDevice must therefore cope with an id that is already closed.
    for (platform::CdDevice device : opened_) platform::CloseCdDevice(device);
    DriverTest::TearDown();
  }

  // A failed open is reported but does not stop the test, as gtest's ASSERT macros need a function
  // returning void. The caller then gets kUntouched back.
  platform::CdDevice Virtual(const std::string& toc) {
    platform::CdDevice device = kUntouched;
    std::string error;
    EXPECT_TRUE(platform::OpenVirtualDisc(toc, device, error)) << toc << ": " << error;
    opened_.push_back(device);
    return device;
  }

  std::uint32_t Ask(platform::CdDevice device, std::uint32_t flags, std::uint32_t item, std::uint32_t track = 0) {
    platform::CdStatusParms parms{};
    parms.dwItem = item;
    parms.dwTrack = track;
    // Filled beforehand so that a query which reports success without writing an answer shows up
    // as a wrong value.
    parms.dwReturn = 0xDEADBEEF;
    EXPECT_EQ(platform::CdStatus(device, flags, parms), 0u) << "item " << item << " track " << track;
    return parms.dwReturn;
  }

  // A CUE sheet with its (sparse, silent) BIN file of the given length.
  std::string WriteCueImage(const std::string& name, const std::vector<std::string>& indexes, std::uintmax_t sectors) {
    std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      // Track numbers are padded to two digits: index 0 gives "01", index 9 gives "10".
      std::string track = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
      cue += "  TRACK " + track + " AUDIO\n    INDEX 01 " + indexes[i] + "\n";
    }
    WriteFile(dir.path() + "/" + name + ".cue", cue);
    WriteFile(dir.path() + "/" + name + ".bin", "");
    // resize_file needs an existing file, hence the empty one written first. A raw audio sector is
    // 2352 bytes, so 22,501 sectors make 52,922,352 bytes, read back as zeros.
    std::filesystem::resize_file(dir.path() + "/" + name + ".bin", sectors * 2352);
    return dir.path() + "/" + name + ".cue";
  }

  // Virtual adds to this by itself; a test that calls OpenCdDrive must add the id on its own.
  std::vector<platform::CdDevice> opened_;
};

TEST_F(CdDeviceTest, BadTableOfContentsIsRefusedWithTheReason) {
  std::string hundredTwenty = "1 120 500000";
  // The offsets themselves are in order, the last being 150 + 119 × 4000 = 476150. The lead-out of
  // 500000 is out of range too, so this case also requires the track number to be checked before
  // the lead-out.
  for (int i = 0; i < 120; ++i) hundredTwenty += " " + std::to_string(150 + i * 4000);
  struct {
    std::string toc;
    std::string reason;
  } cases[] = {
      {"", "empty table of contents: expected FIRST LAST LEADOUT OFFSET1 ... OFFSETn"},
      {" \t\n ", "empty table of contents"},
      {"1", "too few numbers (1): expected FIRST LAST LEADOUT OFFSET1 ... OFFSETn"},
      {"1 2", "too few numbers (2)"},
      {"1 1 22651", "too few track offsets: tracks 1 to 1 need 1, found 0"},
      {"1 2 22651 150", "too few track offsets: tracks 1 to 2 need 2, found 1"},
      {"1 1 22651 150 13650", "too many track offsets: tracks 1 to 1 need 1, found 2"},
      {"1 2 22651 13650 150", "track offsets do not increase: track 2 at frame 150 does not start after track 1 at frame 13650"},
      {"1 3 22651 150 9000 9000", "track offsets do not increase: track 3 at frame 9000"},
      {"1 2 13650 150 13650", "LEADOUT 13650 is not after the start of the last track (frame 13650)"},
      {"1 2 100 150 13650", "LEADOUT 100 is not after the start of the last track"},
      {hundredTwenty, "LAST track number 120 is above 99: a disc holds at most 99 tracks"},
      {"1 100 22651 150", "LAST track number 100 is above 99"},
      {"0 1 22651 150", "FIRST track number 0 is not between 1 and 99"},
      {"3 2 22651 150", "LAST track 2 is before FIRST track 3"},
      {"1 1 22651 149", "track 1 starts at frame 149, inside the lead-in"},
      {"1 1 450000 150", "LEADOUT 450000 is beyond frame 449999 (99:59:74)"},
      {"one 1 22651 150", "FIRST is not a number: \"one\""},
      {"1 1 22651 15O", "OFFSET1 is not a number: \"15O\""},
      {"1,1,22651,150", "FIRST is not a number: \"1,1,22651,150\""},
      {"1 1 0x5000 150", "LEADOUT is not a number: \"0x5000\""},
      {"1 1 22651 +150", "OFFSET1 is not a number: \"+150\""},
      {"1 1 22651 -150", "OFFSET1 is negative (-150)"},
      {"1 1 4294967296 150", "LEADOUT is too large: 4294967296"},
      {"1 2 22651 150 13650 x", "OFFSET3 is not a number: \"x\""},
  };
  for (const auto& c : cases) {
    platform::CdDevice device = kUntouched;
    std::string error;
    EXPECT_FALSE(platform::OpenVirtualDisc(c.toc, device, error)) << c.toc;
    // Matched as a part of the message, so a case may give just the beginning of a long reason.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.toc.substr(0, 40) << "\n  said: " << error;
    EXPECT_EQ(device, kUntouched);
  }
}

TEST_F(CdDeviceTest, VirtualDiscsGiveBackTheirExactFrames) {
  Attach();
  std::string ninetyNine = "1 99 396150";
  std::vector<int> ninetyNineOffsets;
  for (int i = 0; i < 99; ++i) {
    // Every third start is one frame short of a whole second: for i = 3, 12149 instead of 12150
    // (162 s), which a rounding error would move. Adding (i == 0) keeps track 1 at 150, because
    // 149 would be refused as inside the lead-in.
    ninetyNineOffsets.push_back(150 + i * 4000 + (i % 3) - 1 + (i == 0));  // beside whole seconds
    ninetyNine += " " + std::to_string(ninetyNineOffsets.back());
  }
  struct {
    std::string toc;
    std::vector<int> offsets;
    int lengthSeconds;
    std::string id;
  } cases[] = {
      {"1 2 22651 150 13650", {150, 13650}, 302, "0d012c02"},
      {" 1\t2\n22651   150 13650 \r\n", {150, 13650}, 302, "0d012c02"},
      {"3 4 22651 150 13650", {150, 13650}, 302, "0d012c02"},  // numbered from 3: still two tracks
      {"1 1 449999 150", {150}, 5999, "02176d01"},             // the longest disc there can be
      {"1 1 151 150", {150}, 2, "02000001"},                   // a one-frame track
      {"1 3 30000 182 10000 10075", {182, 10000, 10075}, 400, "11018e03"},
  };
  for (const auto& c : cases) {
    ReadToc(Virtual(c.toc), nullptr);
    ASSERT_EQ(DiscToc.trackCount, static_cast<int>(c.offsets.size())) << c.toc;
    // frameOffsets has one slot more than there are tracks, for the lead-out; it is cut off before
    // comparing.
    EXPECT_EQ(std::vector<int>(DiscToc.frameOffsets.begin(), DiscToc.frameOffsets.end() - 1), c.offsets) << c.toc;
    EXPECT_EQ(DiscToc.discLengthSeconds, c.lengthSeconds) << c.toc;
    // For the last case the starts are at 2, 133 and 134 s, with digit sums 2 + 7 + 8 = 17 (11
    // hex). The playing time is 400 - 2 = 398 s (018e), and the low byte is the track count, 03.
    EXPECT_STREQ(DiscToc.discId, c.id.c_str()) << c.toc;
  }

  ReadToc(Virtual(ninetyNine), nullptr);
  ASSERT_EQ(DiscToc.trackCount, 99);
  EXPECT_EQ(std::vector<int>(DiscToc.frameOffsets.begin(), DiscToc.frameOffsets.end() - 1), ninetyNineOffsets);
  EXPECT_EQ(DiscToc.discLengthSeconds, 396150 / 75);
  EXPECT_EQ(std::string(DiscToc.discId).substr(6), "63");
}

TEST_F(CdDeviceTest, AnswersAsTheMciDeviceDoes) {
  platform::CdDevice device = Virtual("1 3 30000 150 13650 13651");
  EXPECT_EQ(Ask(device, kItem, platform::CD_STATUS_NUMBER_OF_TRACKS), 3u);
  // Positions in ms, the smallest value that converts back to the frame.
  EXPECT_EQ(Ask(device, kTrackItem, platform::CD_STATUS_POSITION, 1), 2000u);
  EXPECT_EQ(Ask(device, kTrackItem, platform::CD_STATUS_POSITION, 2), 182000u);
  // Frame 13651 is at 182,013.33 ms. Rounded down, 182,013 would convert back to frame 13650, so
  // the answer has to be rounded up.
  EXPECT_EQ(Ask(device, kTrackItem, platform::CD_STATUS_POSITION, 3), 182014u);
  // The disc's length ends one frame before the lead-out, measured from track 1.
  EXPECT_EQ(Ask(device, kItem, platform::CD_STATUS_LENGTH), 397987u);  // ceil(29849 × 40 / 3)
  // Here no frame is taken off: 13650 - 150 = 13,500 frames, exactly 180,000 ms.
  EXPECT_EQ(Ask(device, kTrackItem, platform::CD_STATUS_LENGTH, 1), 180000u);

  ASSERT_EQ(platform::CdSetTimeFormat(device, platform::CD_FORMAT_TMSF), 0u);
  EXPECT_EQ(platform::CdTimeFormat(device), platform::CD_FORMAT_TMSF);
  // TMSF packs the track into the lowest byte, with minutes, seconds and frames above it. A length
  // has no track, so in the next query the minutes take the lowest byte.
  EXPECT_EQ(Ask(device, kTrackItem, platform::CD_STATUS_POSITION, 2), 2u);  // track 2, 00:00:00
  EXPECT_EQ(Ask(device, kTrackItem, platform::CD_STATUS_LENGTH, 1), 0x0003u);  // 3:00.00 as MSF
  EXPECT_NE(platform::CdSetTimeFormat(device, 7), 0u) << "only the two formats the driver uses";
  EXPECT_EQ(platform::CdTimeFormat(device), platform::CD_FORMAT_TMSF);

  // Failed queries leave the block's last answer alone.
  struct {
    platform::CdDevice device;
    std::uint32_t flags, item, track;
  } failing[] = {
      {device, kTrackItem, platform::CD_STATUS_POSITION, 0},
      {device, kTrackItem, platform::CD_STATUS_POSITION, 4},
      {device, platform::CD_WAIT, platform::CD_STATUS_NUMBER_OF_TRACKS, 0},
      {device, kItem, 99, 0},
      {0, kItem, platform::CD_STATUS_NUMBER_OF_TRACKS, 0},
      {0x7777, kItem, platform::CD_STATUS_NUMBER_OF_TRACKS, 0},
  };
  for (const auto& f : failing) {
    // The second value is dwReturn. ReadToc goes on with the previous answer when a query fails,
    // so a failure that cleared this field would change the resulting disc ID.
    platform::CdStatusParms parms{0, 1234, f.item, f.track};
    EXPECT_NE(platform::CdStatus(f.device, f.flags, parms), 0u) << f.item << " " << f.track;
    EXPECT_EQ(parms.dwReturn, 1234u);
  }
  EXPECT_NE(platform::CdSetTimeFormat(0x7777, platform::CD_FORMAT_MILLISECONDS), 0u);
}

TEST_F(CdDeviceTest, DeviceIdsAreSmallAndReused) {
  platform::CdDevice a = Virtual("1 1 22651 150");
  platform::CdDevice b = Virtual("1 1 22651 150");
  platform::CdDevice c = Virtual("1 1 22651 150");
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  // Closing the middle one leaves a gap below c, which tells reuse of a free id from simply
  // counting on.
  platform::CloseCdDevice(b);
  EXPECT_EQ(Virtual("1 2 22651 150 13650"), b) << "the lowest free id is taken again";
  EXPECT_EQ(Ask(b, kItem, platform::CD_STATUS_NUMBER_OF_TRACKS), 2u) << "and answers for the new disc";
}

TEST_F(CdDeviceTest, PathsThatAreNoDiscGiveAClearError) {
  MakeDirs(dir.path() + "/folder");
  WriteFile(dir.path() + "/notes.txt", "Not a disc at all.\n");
  std::string noise;
  // Fixed arithmetic rather than random data gives the same bytes on every run. As 7919 is odd,
  // each run of 256 bytes holds every byte value once.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) & 0xFF);
  WriteFile(dir.path() + "/noise.bin", noise);
  WriteFile(dir.path() + "/empty.cue", "");
  // The sheet itself is well formed; what fails is the BIN file it names, which is never written.
  WriteFile(dir.path() + "/orphan.cue", "FILE \"orphan.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
  struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/dev/vantrel-no-such-drive", "No such file or directory"},
      {dir.path() + "/missing.cue", "No such file or directory"},
      {dir.path() + "/folder", "a directory, not a CD drive or disc image"},
      {dir.path() + "/notes.txt", "not a CD drive or a disc image that can be read"},
      {dir.path() + "/noise.bin", "not a CD drive or a disc image that can be read"},
      {dir.path() + "/empty.cue", "not a CD drive or a disc image that can be read"},
      {dir.path() + "/orphan.cue", "not a CD drive or a disc image that can be read (could not retrieve file info"},
      // A character device that answers no CD request.
      {"/dev/null", "no disc, or its table of contents cannot be read"},
  };
  for (const auto& c : cases) {
    platform::CdDevice device = kUntouched;
    std::string error;
    EXPECT_FALSE(platform::OpenCdDrive(c.path, device, error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << "\n  said: " << error;
    // The reason can include text from libcdio, and it still has to fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(device, kUntouched) << c.path;
  }
}

TEST_F(CdDeviceTest, DiscImageReadThroughLibcdio) {
  Attach({"Options=0"});
  // 22,501 sectors after the lead-in: the two-track disc's lead-out, 22,651.
  std::string cue = WriteCueImage("example", {"00:00:00", "03:00:00"}, 22501);
  platform::CdDevice device = kUntouched;
  std::string error;
  ASSERT_TRUE(platform::OpenCdDrive(cue, device, error)) << error;
  opened_.push_back(device);

  char buffer[9] = "";
  DBGetDiscID(device, buffer);
  EXPECT_STREQ(buffer, "0d012c02");
  EXPECT_EQ(DiscToc.frameOffsets[0], 150);
  // CUE times count from the start of the image, and the 150 lead-in frames are added: 03:00:00 is
  // 13,500 + 150.
  EXPECT_EQ(DiscToc.frameOffsets[1], 13650);
  EXPECT_EQ(DiscToc.discLengthSeconds, 302);
  EXPECT_EQ(platform::CdTimeFormat(device), platform::CD_FORMAT_TMSF);

  // The disc goes away: every query fails, and as with MCI the answers of the
  // last read (the length, 300,000 ms) stand in: 99 tracks at 5:00.
  std::filesystem::remove(dir.path() + "/example.bin");
  DBGetDiscID(device, buffer);
  // All 99 starts are at 300 s, digit sum 3, so 297 mod 255 = 42 (2a). The lead-out is at 22500 +
  // 22500 + 1 = 45001 frames, or 600 s, which leaves 300 s (012c); 63 is 99 in hex.
  EXPECT_STREQ(buffer, "2a012c63");
  EXPECT_EQ(DiscToc.trackCount, 99);

  // A new disc in the same drive is read afresh.
  WriteCueImage("example", {"00:00:00", "01:00:00", "02:00:00"}, 13500);
  // The device was never reopened, so its table of contents has to be read again for each query
  // run. Three tracks differ from both earlier results, 2 and 99, so a stale answer cannot pass.
  DBGetDiscID(device, buffer);
  EXPECT_EQ(DiscToc.trackCount, 3);
  EXPECT_EQ(DiscToc.frameOffsets[2], 150 + 9000);
}

}  // namespace
}  // namespace vcddb::test
