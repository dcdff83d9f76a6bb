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
// The sum of the decimal digits of value. Inline, with the conversion
// below: the host reckons a disc ID from a table of contents as the driver
// does.
inline unsigned DigitSum(unsigned value) {
  unsigned sum = 0;
  for (; value > 0; value /= 10) sum += value % 10;
  return sum;
}

// The device's milliseconds as CD frames, exactly as the single-precision
// constant 0.075f (5,033,165 / 2^26) gives them.
inline int MillisecondsToFrames(std::uint32_t ms) {
  // The single-precision 0.075 is 5,033,165 / 2^26; widened to double, the
  // product is exact below 2^30 ms and the truncation is floor(ms × 5,033,165
  // / 2^26). Only far beyond any disc does the double's rounding show.
  constexpr float kFramesPerMs = 0.075f;
  return static_cast<int>(static_cast<double>(ms) * static_cast<double>(kFramesPerMs));
}

int ReadTrackCount(platform::CdDevice device);
void ReadTrackStart(platform::CdDevice device, int track, int& frame, int& minutes, int& seconds);
void ReadLeadOut(platform::CdDevice device, int firstTrackFrame, int& minutes, int& seconds);

}  // namespace vcddb
