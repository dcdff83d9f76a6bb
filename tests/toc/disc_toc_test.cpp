// Reading the table of contents through a scripted device: the queries sent,
// the time-format switches, the conversions, the log, and the answers no real
// disc gives (120 tracks, none, queries that fail).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/vcddb.h"
#include "platform/testing/cdaudio_scripted.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"

namespace vcddb::test {
namespace {

using platform::testing::CdQuery;
using platform::testing::OpenScriptedDisc;
using platform::testing::ScriptedDevice;
using platform::testing::ScriptedDisc;

constexpr std::uint32_t kCountFlags = platform::CD_STATUS_ITEM | platform::CD_WAIT;
constexpr std::uint32_t kTrackFlags = platform::CD_STATUS_ITEM | platform::CD_TRACK | platform::CD_WAIT;

// The example database's disc 0d012c02, Harbour Lights (examples/discs.txt):
// two tracks at 2 s and 3:02, a disc 5:00 long.
ScriptedDisc HarbourLights() {
  ScriptedDisc disc;
  disc.trackCount = 2;
  disc.positions = {2000, 182000};
  disc.length = 300000;
  return disc;
}

ScriptedDisc Tracks(std::uint32_t reported, std::size_t answered, std::uint32_t step) {
  ScriptedDisc disc;
  disc.trackCount = reported;
  for (std::size_t i = 0; i < answered; ++i) disc.positions.push_back(2000 + static_cast<std::uint32_t>(i) * step);
  disc.length = 2000 + static_cast<std::uint32_t>(answered) * step;
  return disc;
}

class DiscTocTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    platform::testing::ResetScriptedDevices();
  }
  void TearDown() override {
    platform::testing::ResetScriptedDevices();
    DriverTest::TearDown();
  }

  // The log from the new-disc line on.
  std::vector<std::string> TocLog() const {
    std::vector<std::string> lines = LogMessages();
    std::size_t start = 0;
    while (start < lines.size() && lines[start].rfind("-- New disc!", 0) != 0) ++start;
    std::vector<std::string> tail(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
    while (!tail.empty() && tail.back().empty()) tail.pop_back();
    return tail;
  }

  static std::string Id() { return DiscToc.discId; }
};

TEST(DiscIdArithmetic, DigitSum) {
  struct {
    unsigned value, sum;
  } cases[] = {{0, 0}, {7, 7}, {10, 1}, {182, 11}, {4500, 9}, {999999, 54}, {4294967295u, 57}};
  for (const auto& c : cases) EXPECT_EQ(DigitSum(c.value), c.sum) << c.value;
}

TEST(DiscIdArithmetic, ComputeDiscIdOnFixedTables) {
  // Two tracks at 2 s and 3:02, the lead-out at 5:02: n = 2 + 11, t = 302 - 2.
  const int exampleMinutes[] = {0, 3, 5};
  const int exampleSeconds[] = {2, 2, 2};
  EXPECT_EQ(ComputeDiscId(2, exampleMinutes, exampleSeconds), 0x0d012c02u);

  // Digit sums adding up to 255 wrap to 0: the modulus is 255, not 256.
  // Starts 39 s (sum 12) and nine starts whose digits add up to 27; lead-out 3000 s.
  const int startsInSeconds[] = {39, 999, 1899, 1989, 1998, 2799, 2889, 2898, 2979, 2988, 3000};
  int minutes[11], seconds[11];
  for (int i = 0; i < 11; ++i) {
    minutes[i] = startsInSeconds[i] / 60;
    seconds[i] = startsInSeconds[i] % 60;
  }
  EXPECT_EQ(ComputeDiscId(10, minutes, seconds), 0x000b910au);

  // No tracks: n and t are 0.
  const int none[] = {7};
  EXPECT_EQ(ComputeDiscId(0, none, none), 0u);
}

TEST(MillisecondsToFramesTest, MatchesTheSinglePrecisionConstant) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(0.075f), 0x3D99999Au);
  const std::uint32_t cases[] = {
      0, 1, 13, 14, 26, 27, 40, 41, 53, 54,                   // 13 → 0 frames, 14 → 1, 40 → 3
      986, 987, 999, 1000, 1001, 1013, 1014,                  // around one second
      1999, 2000, 2001, 59986, 59999, 60000, 60001, 60013,    // two seconds, a minute
      181999, 182000, 299986, 299999, 300000, 300001,         // the two-track disc's starts and length
      4799986, 4799999, 4800000, 5999986, 5999999, 6000000,   // 80 and 100 minutes
      8388612, 8388613, 8388614,                              // where floor(3 ms / 40) stops matching
      123456789, (1u << 30) - 1,
  };
  for (std::uint32_t ms : cases) {
    auto exact = static_cast<int>(static_cast<std::uint64_t>(ms) * 5033165u / 67108864u);
    EXPECT_EQ(MillisecondsToFrames(ms), exact) << ms << " ms";
    if (ms < 8388613) {
      EXPECT_EQ(MillisecondsToFrames(ms), static_cast<int>(3ull * ms / 40)) << ms << " ms";
    }
  }
  EXPECT_EQ(MillisecondsToFrames(8388613), 629146);  // floor(3 ms / 40) would give 629145
  EXPECT_EQ(MillisecondsToFrames(40), 3);
  EXPECT_EQ(MillisecondsToFrames(13), 0);
  EXPECT_EQ(MillisecondsToFrames(14), 1);
  // Far beyond any disc the double product rounds up to the next whole frame
  // where the exact quotient falls just short of it; the constant's result is
  // what counts, on every processor (the x87 of a 32-bit build without SSE2
  // would keep the product exact and give the frame less). The values are
  // the double product's, taken where it is computed in double precision.
  const struct {
    std::uint32_t ms;
    int frames;
  } rounded[] = {
      {1803550715u, 135266309},  // a tie, to even: up
      {3607101430u, 270532618},  // a tie two bits wide
      {3615490043u, 271161764},  // above the half
      {1853882353u, 139041181},  // a tie kept below the next frame
      {4294967295u, 322122559},  // the largest position a device can report
  };
  for (const auto& c : rounded) EXPECT_EQ(MillisecondsToFrames(c.ms), c.frames) << c.ms << " ms";
}

TEST_F(DiscTocTest, HarbourLightsGivesItsOffsetsStartsAndDiscId) {
  Attach({"LOGFILE=1"});
  platform::CdDevice device = OpenScriptedDisc(HarbourLights());
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  ReadToc(device, buffer);

  EXPECT_EQ(DiscToc.trackCount, 2);
  EXPECT_EQ(DiscToc.frameOffsets[0], 150);
  EXPECT_EQ(DiscToc.frameOffsets[1], 13650);
  EXPECT_EQ(DiscToc.startMinutes, (std::vector<int>{0, 3, 5}));
  EXPECT_EQ(DiscToc.startSeconds, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(DiscToc.frameOffsets.size(), 3u);
  EXPECT_EQ(DiscToc.discLengthSeconds, 302);
  EXPECT_EQ(Id(), "0d012c02");
  EXPECT_STREQ(buffer, "0d012c02");
  EXPECT_EQ(buffer[9], 'x') << "nothing beyond the ID and its terminator is written";

  EXPECT_EQ(TocLog(), (std::vector<std::string>{
                          "-- New disc! -----------------------------------------------------",
                          "Frame 1 = 150",
                          "Frame 2 = 13650",
                          "Frame End = 22651",
                          "Disc length = 302",
                          "Disc ID = 0d012c02",
                      }));
}

TEST_F(DiscTocTest, AsksInMillisecondsAndLeavesTheDeviceInTmsf) {
  Attach();
  for (std::uint32_t before : {platform::CD_FORMAT_MILLISECONDS, platform::CD_FORMAT_TMSF}) {
    platform::CdDevice device = OpenScriptedDisc(HarbourLights());
    ScriptedDevice(device).timeFormat = before;
    ReadToc(device, nullptr);
    const auto& cd = ScriptedDevice(device);
    EXPECT_EQ(cd.formatsSet, (std::vector<std::uint32_t>{platform::CD_FORMAT_MILLISECONDS, platform::CD_FORMAT_TMSF}));
    EXPECT_EQ(cd.timeFormat, platform::CD_FORMAT_TMSF);
    ASSERT_EQ(cd.queries.size(), 4u);
    // The track count comes first, in whatever format the device was in.
    EXPECT_EQ(cd.queries[0].item, platform::CD_STATUS_NUMBER_OF_TRACKS);
    EXPECT_EQ(cd.queries[0].flags, kCountFlags);
    EXPECT_EQ(cd.queries[0].timeFormat, before);
    for (int n = 1; n <= 2; ++n) {
      const CdQuery& q = cd.queries[static_cast<std::size_t>(n)];
      EXPECT_EQ(q.item, platform::CD_STATUS_POSITION);
      EXPECT_EQ(q.flags, kTrackFlags);
      EXPECT_EQ(q.track, static_cast<std::uint32_t>(n));
      EXPECT_EQ(q.timeFormat, platform::CD_FORMAT_MILLISECONDS);
    }
    EXPECT_EQ(cd.queries[3].item, platform::CD_STATUS_LENGTH);
    EXPECT_EQ(cd.queries[3].flags, kCountFlags) << "the disc's length, not a track's";
    EXPECT_EQ(cd.queries[3].timeFormat, platform::CD_FORMAT_MILLISECONDS);
    EXPECT_EQ(Id(), "0d012c02");
  }
}

TEST_F(DiscTocTest, TrackCountsAtAndAboveTheCap) {
  Attach();
  struct {
    std::uint32_t reported;
    int trackCount;
  } cases[] = {{98, 98}, {99, 99}, {100, 99}, {120, 99}, {0xFFFFFFFFu, 99}};
  for (const auto& c : cases) {
    platform::CdDevice device = OpenScriptedDisc(Tracks(c.reported, 120, 3000));
    ReadToc(device, nullptr);
    EXPECT_EQ(DiscToc.trackCount, c.trackCount) << c.reported;
    EXPECT_EQ(DiscToc.startMinutes.size(), static_cast<std::size_t>(c.trackCount) + 1);
    std::uint32_t highest = 0;
    for (const CdQuery& q : ScriptedDevice(device).queries)
      if (q.item == platform::CD_STATUS_POSITION) highest = std::max(highest, q.track);
    EXPECT_EQ(highest, static_cast<std::uint32_t>(c.trackCount)) << "only tracks 1 to the capped count are asked for";
    EXPECT_EQ(std::stoul(Id(), nullptr, 16) & 0xFF, static_cast<unsigned long>(c.trackCount)) << c.reported;
  }
}

TEST_F(DiscTocTest, NoTracks) {
  Attach({"LOGFILE=1"});
  ScriptedDisc empty;
  empty.trackCount = 0;
  empty.length = 5000;
  platform::CdDevice device = OpenScriptedDisc(empty);
  char buffer[9];
  ReadToc(device, buffer);
  EXPECT_STREQ(buffer, "00000000");
  EXPECT_EQ(DiscToc.trackCount, 0);
  EXPECT_EQ(DiscToc.startMinutes.size(), 1u);
  // Without a first track the lead-out counts from frame 0: 375 + 1 frames.
  EXPECT_EQ(DiscToc.discLengthSeconds, 5);
  EXPECT_EQ(TocLog(), (std::vector<std::string>{
                          "-- New disc! -----------------------------------------------------",
                          "Frame End = 376",
                          "Disc length = 5",
                          "Disc ID = 00000000",
                      }));
  for (const CdQuery& q : ScriptedDevice(device).queries) EXPECT_NE(q.item, platform::CD_STATUS_POSITION);
}

TEST_F(DiscTocTest, IdWithLeadingZerosKeepsEightDigits) {
  Attach();
  ScriptedDisc disc;  // one track at 0:02, 30 s long: n = 2, t = 30
  disc.trackCount = 1;
  disc.positions = {2000};
  disc.length = 30000;
  char buffer[9];
  ReadToc(OpenScriptedDisc(disc), buffer);
  EXPECT_STREQ(buffer, "02001e01");
}

TEST_F(DiscTocTest, FailedQueriesUseThePreviousAnswer) {
  Attach();
  // Track 3 and the length are not answered: track 3 gets track 2's start,
  // and the length is taken to be that same value.
  ScriptedDisc gaps;
  gaps.trackCount = 3;
  gaps.positions = {2000, 60000, std::nullopt};
  gaps.length = std::nullopt;
  platform::CdDevice device = OpenScriptedDisc(gaps);
  ReadToc(device, nullptr);
  EXPECT_EQ(DiscToc.frameOffsets[0], 150);
  EXPECT_EQ(DiscToc.frameOffsets[1], 4500);
  EXPECT_EQ(DiscToc.frameOffsets[2], 4500);
  EXPECT_EQ(DiscToc.discLengthSeconds, (150 + 4500 + 1) / 75);
  int answered = 0;
  for (const CdQuery& q : ScriptedDevice(device).queries) answered += q.answered;
  EXPECT_EQ(answered, 3);

  // A track count that is not answered is the last answer of the previous
  // read, the two-track disc's length of 300,000 ms: 99 tracks.
  ReadToc(OpenScriptedDisc(HarbourLights()), nullptr);
  ScriptedDisc silent;
  silent.trackCount = std::nullopt;
  silent.length = std::nullopt;
  ReadToc(OpenScriptedDisc(silent), nullptr);
  EXPECT_EQ(DiscToc.trackCount, 99);
  for (int i = 0; i < 99; ++i) EXPECT_EQ(DiscToc.frameOffsets[static_cast<std::size_t>(i)], 22500);
  EXPECT_EQ(DiscToc.discLengthSeconds, 45001 / 75);
  // Every start at 5:00 (digit sum 3), lead-out at 10:00.
  EXPECT_EQ(Id(), "2a012c63");
}

TEST_F(DiscTocTest, DeviceThatIsNotOpenThroughDBGetDiscID) {
  // A fresh driver has no earlier answer: the empty disc.
  Attach({"Options=0"});
  char buffer[9] = "";
  DBGetDiscID(0x12340777, buffer);
  EXPECT_STREQ(buffer, "00000000");
  EXPECT_EQ(DiscToc.mciDevice, 0x0777) << "only the low 16 bits are kept";
  EXPECT_EQ(DiscToc.trackCount, 0);

  // After a disc, the previous answers stand in for the missing ones.
  platform::CdDevice device = OpenScriptedDisc(HarbourLights());
  DBGetDiscID(device, buffer);
  EXPECT_STREQ(buffer, "0d012c02");
  DBGetDiscID(0x0777, buffer);
  EXPECT_STREQ(buffer, "2a012c63");
  EXPECT_EQ(DiscRecord.trackCount, 99);
}

TEST_F(DiscTocTest, ReattachStartsWithoutADisc) {
  Attach();
  ReadToc(OpenScriptedDisc(HarbourLights()), nullptr);
  DetachDriver();
  EXPECT_EQ(DiscToc.trackCount, 0);
  EXPECT_TRUE(DiscToc.frameOffsets.empty());
  EXPECT_STREQ(DiscToc.discId, "");
  Attach();
  char buffer[9];
  ReadToc(0x0777, buffer);
  EXPECT_STREQ(buffer, "00000000") << "no answer of the earlier module's life is left behind";
}

}  // namespace
}  // namespace vcddb::test
