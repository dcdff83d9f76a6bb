// The current disc's table of contents and its CDDB disc ID.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cdaudio.h"

namespace vcddb {

inline constexpr int kMaxTracks = 99;
inline constexpr std::size_t kDiscIdSize = 12;

// True when text is a disc ID: exactly eight hexadecimal digits.
inline bool IsDiscId(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

struct TableOfContents {
  platform::CdDevice mciDevice = 0;
  int trackCount = 0;
  // trackCount + 1 entries each once read; frameOffsets' last entry is unused.
  std::vector<int> frameOffsets;
  std::vector<int> startMinutes;
  std::vector<int> startSeconds;
  int discLengthSeconds = 0;
  char discId[kDiscIdSize] = {};  // 8 lower-case hexadecimal digits
};

// Module-wide and never destroyed, as the disc record is.
extern TableOfContents& DiscToc;

// The unload hook's first step: releases the per-track arrays and empties
// the whole table, so that a driver attached again starts as a new one does.
void ReleaseTocArrays();

// Reads the device's table of contents into DiscToc (all but mciDevice),
// computes discId and copies it into destination (9 bytes) when given.
void ReadToc(platform::CdDevice device, char* destination);

std::uint32_t ComputeDiscId(int trackCount, const int* startMinutes, const int* startSeconds);
unsigned DigitSum(unsigned value);

// The device's milliseconds as CD frames, exactly as the single-precision
// constant 0.075f (5,033,165 / 2^26) gives them.
int MillisecondsToFrames(std::uint32_t ms);

int ReadTrackCount(platform::CdDevice device);
void ReadTrackStart(platform::CdDevice device, int track, int& frame, int& minutes, int& seconds);
void ReadLeadOut(platform::CdDevice device, int firstTrackFrame, int& minutes, int& seconds);

}  // namespace vcddb
