// The disc ID of a virtual disc read through ReadToc against the freedb ID
// that libdiscid computes from the same table of contents, for a few hundred
// generated discs.
#include <discid/discid.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/cdaudio.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"
#include "platform/host_cdaudio.h"

namespace vcddb::test {
namespace {

struct Toc {
  int first = 1;
  std::vector<int> offsets;  // frames, lead-in included
  int leadOut = 0;

  int last() const { return first + static_cast<int>(offsets.size()) - 1; }
  std::string Text() const {
    std::string text = std::to_string(first) + " " + std::to_string(last()) + " " + std::to_string(leadOut);
    for (int offset : offsets) text += " " + std::to_string(offset);
    return text;
  }
};

// A frame count of about `seconds` whole seconds: on the second, a frame to
// either side of it, or anywhere within it.
int NearWholeSeconds(std::mt19937& rng, int seconds) {
  switch (rng() % 4) {
    case 0: return seconds * 75;
    case 1: return seconds * 75 - 1;
    case 2: return seconds * 75 + 1;
    default: return seconds * 75 + static_cast<int>(rng() % 75);
  }
}

int Uniform(std::mt19937& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

// Every track count from 1 to 99 several times; first tracks at 150 and
// elsewhere (later starts as with a hidden first track, a few numbered from
// above 1); track lengths from one frame to many minutes, on and beside whole
// seconds; all within the 99:59:74 that a disc can address.
std::vector<Toc> GenerateTocs(int count) {
  std::mt19937 rng(20260207);
  std::vector<Toc> tocs;
  for (int i = 0; i < count; ++i) {
    Toc toc;
    int tracks = 1 + i % 99;
    if (i % 9 == 4) toc.first = Uniform(rng, 2, 100 - tracks);
    int offset = i % 5 == 0 ? 150 : std::max(150, NearWholeSeconds(rng, Uniform(rng, 2, 600)));
    int budget = (449999 - offset) / tracks;  // frames each track may take at most
    for (int t = 0; t < tracks; ++t) {
      toc.offsets.push_back(offset);
      int length = i % 11 == 3 ? Uniform(rng, 1, 80) : NearWholeSeconds(rng, Uniform(rng, 1, std::min(budget / 75, 720)));
      offset += std::clamp(length, 1, budget);
    }
    toc.leadOut = offset;
    tocs.push_back(std::move(toc));
  }
  return tocs;
}

struct DiscIdDeleter {
  void operator()(DiscId* disc) const { discid_free(disc); }
};

class LibdiscidTest : public DriverTest {};

TEST_F(LibdiscidTest, SameIdAsLibdiscidForGeneratedDiscs) {
  Attach();
  std::unique_ptr<DiscId, DiscIdDeleter> owner(discid_new());
  ASSERT_NE(owner, nullptr);
  DiscId* disc = owner.get();

  std::vector<Toc> tocs = GenerateTocs(400);
  int agreed = 0;
  for (const Toc& toc : tocs) {
    std::string text = toc.Text();
    platform::CdDevice device = 0;
    std::string error;
    ASSERT_TRUE(platform::OpenVirtualDisc(text, device, error)) << text << ": " << error;
    ReadToc(device, nullptr);
    platform::CloseCdDevice(device);

    // libdiscid takes the offsets by track number, the lead-out in slot 0.
    // The device counts a disc's tracks from 1 whatever their numbers on the
    // disc, so libdiscid is given them numbered so too: for a first track
    // numbered above 1, its freedb ID puts the last track's number in the low
    // byte and measures the playing time from the empty slot of track 1.
    int offsets[100] = {};
    offsets[0] = toc.leadOut;
    for (std::size_t k = 0; k < toc.offsets.size(); ++k) offsets[k + 1] = toc.offsets[k];
    int tracks = static_cast<int>(toc.offsets.size());
    ASSERT_TRUE(discid_put(disc, 1, tracks, offsets)) << text << ": " << discid_get_error_msg(disc);

    EXPECT_STREQ(DiscToc.discId, discid_get_freedb_id(disc)) << text;
    EXPECT_EQ(std::vector<int>(DiscToc.frameOffsets.begin(), DiscToc.frameOffsets.end() - 1), toc.offsets) << text;
    EXPECT_EQ(DiscToc.discLengthSeconds, toc.leadOut / 75) << text;
    agreed += std::string(DiscToc.discId) == discid_get_freedb_id(disc);
  }
  EXPECT_EQ(agreed, static_cast<int>(tocs.size()));
}

}  // namespace
}  // namespace vcddb::test
