#include "toc/disc_toc.h"

#include <cstdio>
#include <cstring>

#include "platform/common/no_destructor.h"
#include "settings/log.h"

namespace vcddb {

namespace {
constinit platform::NoDestructor<TableOfContents> tableOfContents;
}  // namespace

constinit TableOfContents& DiscToc = tableOfContents.get();

namespace {

// One status block for the whole module, as the MCI form of the device has
// it: a query that fails leaves the last answer in dwReturn,
// and that answer is what the driver then uses.
platform::CdStatusParms statusParms;

std::uint32_t AskDevice(platform::CdDevice device, std::uint32_t item, std::uint32_t track) {
  statusParms.dwCallback = 0;
  statusParms.dwItem = item;
  statusParms.dwTrack = track;
  std::uint32_t flags = platform::CD_STATUS_ITEM | platform::CD_WAIT;
  if (item == platform::CD_STATUS_POSITION) flags |= platform::CD_TRACK;
  platform::CdStatus(device, flags, statusParms);
  return statusParms.dwReturn;
}

void SplitFrames(int frame, int& minutes, int& seconds) {
  minutes = (frame / 75) / 60;
  seconds = (frame / 75) % 60;
}

void FreeArrays() {
  std::vector<int>().swap(DiscToc.frameOffsets);
  std::vector<int>().swap(DiscToc.startMinutes);
  std::vector<int>().swap(DiscToc.startSeconds);
}

}  // namespace

// Besides the arrays it empties the status block: no earlier answer for a
// failed query to fall back on.
void ReleaseTocArrays() {
  FreeArrays();
  DiscToc = TableOfContents{};
  statusParms = platform::CdStatusParms{};
}

std::uint32_t ComputeDiscId(int trackCount, const int* startMinutes, const int* startSeconds) {
  std::uint32_t n = 0;
  std::uint32_t t = 0;
  for (int i = 0; i < trackCount; ++i) {
    n += DigitSum(static_cast<unsigned>(startMinutes[i] * 60 + startSeconds[i]));
    t += static_cast<std::uint32_t>((startMinutes[i + 1] - startMinutes[i]) * 60 +
                                    (startSeconds[i + 1] - startSeconds[i]));
  }
  return (((n % 255) << 16) | t) << 8 | (static_cast<std::uint32_t>(trackCount) % 256);
}

int ReadTrackCount(platform::CdDevice device) {
  std::uint32_t count = AskDevice(device, platform::CD_STATUS_NUMBER_OF_TRACKS, 0);
  return count >= kMaxTracks ? kMaxTracks : static_cast<int>(count);
}

void ReadTrackStart(platform::CdDevice device, int track, int& frame, int& minutes, int& seconds) {
  frame = MillisecondsToFrames(AskDevice(device, platform::CD_STATUS_POSITION, static_cast<std::uint32_t>(track)));
  WriteLog("Frame %d = %d", track, frame);
  SplitFrames(frame, minutes, seconds);
}

void ReadLeadOut(platform::CdDevice device, int firstTrackFrame, int& minutes, int& seconds) {
  std::uint32_t length = AskDevice(device, platform::CD_STATUS_LENGTH, 0);
  int leadOut = firstTrackFrame + MillisecondsToFrames(length) + 1;
  WriteLog("Frame End = %d", leadOut);
  DiscToc.discLengthSeconds = leadOut / 75;
  WriteLog("Disc length = %d", DiscToc.discLengthSeconds);
  SplitFrames(leadOut, minutes, seconds);
}

void ReadToc(platform::CdDevice device, char* destination) {
  TableOfContents& toc = DiscToc;
  int count = ReadTrackCount(device);
  FreeArrays();
  std::size_t slots = static_cast<std::size_t>(count) + 1;
  toc.frameOffsets.assign(slots, 0);
  toc.startMinutes.assign(slots, 0);
  toc.startSeconds.assign(slots, 0);
  toc.trackCount = count;
  WriteLog("-- New disc! -----------------------------------------------------");
  platform::CdSetTimeFormat(device, platform::CD_FORMAT_MILLISECONDS);
  for (int n = 1; n <= count; ++n) {
    std::size_t i = static_cast<std::size_t>(n - 1);
    ReadTrackStart(device, n, toc.frameOffsets[i], toc.startMinutes[i], toc.startSeconds[i]);
  }
  // A disc without tracks has no first track to measure from: the lead-out is
  // then counted from frame 0.
  ReadLeadOut(device, toc.frameOffsets[0], toc.startMinutes[slots - 1], toc.startSeconds[slots - 1]);
  std::snprintf(toc.discId, sizeof toc.discId, "%08x",
                ComputeDiscId(count, toc.startMinutes.data(), toc.startSeconds.data()));
  WriteLog("Disc ID = %s", toc.discId);
  platform::CdSetTimeFormat(device, platform::CD_FORMAT_TMSF);
  if (destination != nullptr) std::memcpy(destination, toc.discId, 9);
}

}  // namespace vcddb
