// The platform-neutral part of the virtual discs: reading a table of contents
// "FIRST LAST LEADOUT OFFSET1 ... OFFSETn" and answering the status queries
// for a disc in the shape of the MCI CD audio device. Each platform keeps its
// own device table and locking around it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdaudio.h"

namespace platform::virtual_disc {

// The stand-ins' own error codes; callers only tell zero from non-zero.
inline constexpr std::uint32_t kErrUnknownDevice = 1;
inline constexpr std::uint32_t kErrMissingItem = 2;
inline constexpr std::uint32_t kErrUnsupportedItem = 3;
inline constexpr std::uint32_t kErrTrackOutOfRange = 4;
inline constexpr std::uint32_t kErrBadTimeFormat = 5;
inline constexpr std::uint32_t kErrNoDisc = 6;

inline constexpr std::uint32_t kLeadInFrames = 150;  // 2 seconds before LBA 0
inline constexpr std::uint32_t kFramesPerSecond = 75;
// 99:59:74, the last address that the disc's minute-second-frame
// addressing can name: no disc reaches further.
inline constexpr std::uint32_t kLastAddressableFrame = 100 * 60 * kFramesPerSecond - 1;

struct Disc {
  std::vector<std::uint32_t> offsets;  // start of each track, frames with lead-in
  std::uint32_t leadOut = 0;           // frames with lead-in
};

// ceil(frames × 40 / 3): the smallest millisecond value that the driver's
// conversion (× 0.075, truncated) turns back into these frames.
std::uint32_t FramesToMs(std::uint32_t frames);

std::uint32_t PackTmsf(std::uint32_t track, std::uint32_t minutes, std::uint32_t seconds,
                       std::uint32_t frames);

// Lengths come as minutes, seconds and frames when the format is TMSF.
std::uint32_t PackMsf(std::uint32_t frames);

// On failure leaves disc alone and says in error which number is wrong and why.
bool ParseToc(std::string_view text, Disc& disc, std::string& error);

// The answer of a device holding disc, in timeFormat, to a status query; on
// success sets parms.dwReturn and returns 0, else returns an error code.
std::uint32_t AnswerStatus(const Disc& disc, std::uint32_t timeFormat, std::uint32_t flags,
                           CdStatusParms& parms);

}  // namespace platform::virtual_disc
