// The current disc's table of contents and its CDDB disc ID.
#pragma once
#include <bit>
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
// constant 0.075f gives them in a double product, truncated.
inline int MillisecondsToFrames(std::uint32_t ms) {
  // 0.075f is exactly 5,033,165 / 2^26. The double product is ms × 5,033,165
  // rounded to 53 significant bits (to the nearest, ties to even), scaled by
  // 2^-26: exact below 2^30 ms, where the frames are floor(ms × 5,033,165 /
  // 2^26), and a frame more at a few values far beyond any disc. It is
  // reckoned in integers, so that every processor gives the same frames: the
  // x87 of a processor without SSE2 would keep the product in 64 bits.
  std::uint64_t product = std::uint64_t{ms} * 5033165u;  // below 2^55
  const int excess = static_cast<int>(std::bit_width(product)) - 53;
  if (excess > 0) {
    const std::uint64_t unit = std::uint64_t{1} << excess;
    const std::uint64_t rest = product & (unit - 1);
    product -= rest;
    if (rest > unit / 2 || (rest == unit / 2 && (product & unit) != 0)) product += unit;
  }
  return static_cast<int>(product >> 26);
}

int ReadTrackCount(platform::CdDevice device);
void ReadTrackStart(platform::CdDevice device, int track, int& frame, int& minutes, int& seconds);
void ReadLeadOut(platform::CdDevice device, int firstTrackFrame, int& minutes, int& seconds);

}  // namespace vcddb
