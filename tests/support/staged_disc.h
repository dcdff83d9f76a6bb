// The current disc as ReadToc leaves it, and an empty record for it as the
// lookup sequence prepares one: the starting point of a query under test.
#pragma once
#include <cstdio>
#include <vector>

#include "core/disc_record.h"
#include "toc/disc_toc.h"

namespace vcddb::test {

// frameOffsets: one start per track (the lead-out slot is added).
inline void StageDisc(const char* discId, std::vector<int> frameOffsets, int lengthSeconds) {
  const int tracks = static_cast<int>(frameOffsets.size());
  frameOffsets.push_back(0);
  std::snprintf(DiscToc.discId, sizeof DiscToc.discId, "%s", discId);
  DiscToc.trackCount = tracks;
  DiscToc.frameOffsets = std::move(frameOffsets);
  DiscToc.discLengthSeconds = lengthSeconds;
  EmptyRecord();
  DiscRecord.trackCount = tracks;
  DiscRecord.trackTitles.assign(static_cast<std::size_t>(tracks), Text{});
  DiscRecord.trackExtras.assign(static_cast<std::size_t>(tracks), Text{});
}

// Disc 0d012c02: two tracks, at frames 150 and 13,650, 302 seconds long.
inline void StageTwoTrackDisc() { StageDisc("0d012c02", {150, 13650}, 302); }

}  // namespace vcddb::test
