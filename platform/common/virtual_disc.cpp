/*
 * Turns a table of contents in text form into track offsets and a lead-out, and answers status
 * queries from them. ParseToc reads the numbers, checks them against each other and fills the Disc
 * only when all of them hold. AnswerStatus relies on that order of offsets for its subtractions
 * and returns its results in milliseconds or packed bytes. Nothing is kept between calls.
 */
#include "platform/common/virtual_disc.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace platform::virtual_disc {
namespace {

// The index is the count of numbers already read, so index 3, the fourth number, is OFFSET1.
std::string FieldName(std::size_t index) {
  switch (index) {
    case 0: return "FIRST";
    case 1: return "LAST";
    case 2: return "LEADOUT";
    default: return "OFFSET" + std::to_string(index - 2);
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Appends to numbers as it goes, so after a failure those before the bad token remain. Blank text
// succeeds with nothing added.
bool ParseNumbers(std::string_view text, std::vector<std::uint32_t>& numbers, std::string& error) {
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) return true;
    std::size_t end = i;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    std::string_view token = text.substr(i, end - i);
    i = end;
    std::string field = FieldName(numbers.size());
    // Only a minus followed by digits gets this message; a lone "-" or "-x" falls through to the
    // next check.
    if (token.size() > 1 && token[0] == '-' &&
        token.find_first_not_of("0123456789", 1) == std::string_view::npos) {
      error = field + " is negative (" + std::string(token) + "): frame numbers start at 0";
      return false;
    }
    if (token.find_first_not_of("0123456789") != std::string_view::npos) {
      error = field + " is not a number: \"" + std::string(token) + "\"";
      return false;
    }
    // The token is all digits by now, so the conversion can fail only on overflow, as 4294967296
    // does.
    std::uint32_t value = 0;
    auto [rest, result] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result != std::errc() || rest != token.data() + token.size()) {
      error = field + " is too large: " + std::string(token);
      return false;
    }
    numbers.push_back(value);
  }
}

}  // namespace

std::uint32_t FramesToMs(std::uint32_t frames) {
  // Adding 2 before dividing by 3 rounds up: 1 frame gives 42 / 3 = 14 ms, and 14 × 0.075 = 1.05
  // truncates back to 1, where 13 ms would give 0. The product needs 64 bits, and a result too
  // large for 32 is capped.
  std::uint64_t ms = (static_cast<std::uint64_t>(frames) * 40 + 2) / 3;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

std::uint32_t PackTmsf(std::uint32_t track, std::uint32_t minutes, std::uint32_t seconds,
                       std::uint32_t frames) {
  // The track takes the lowest byte and the frames the highest. The masks keep an oversized value
  // out of its neighbours.
  return (track & 0xFF) | (minutes & 0xFF) << 8 | (seconds & 0xFF) << 16 | (frames & 0xFF) << 24;
}

std::uint32_t PackMsf(std::uint32_t frames) {
  // Minutes stop at 255 to stay within their byte; seconds and frames are still taken from the
  // full count. 13575 frames give 3 minutes, 1 second, 0 frames.
  std::uint32_t minutes = frames / (60 * kFramesPerSecond);
  if (minutes > 0xFF) minutes = 0xFF;
  return minutes | ((frames / kFramesPerSecond) % 60) << 8 | (frames % kFramesPerSecond) << 16;
}

bool ParseToc(std::string_view text, Disc& disc, std::string& error) {
  static const std::string kForm = "expected FIRST LAST LEADOUT OFFSET1 ... OFFSETn";
  std::vector<std::uint32_t> numbers;
  if (!ParseNumbers(text, numbers, error)) return false;
  if (numbers.empty()) {
    error = "empty table of contents: " + kForm;
    return false;
  }
  // From here on numbers[0] to numbers[2] exist and size() - 3 cannot wrap.
  if (numbers.size() < 3) {
    error = "too few numbers (" + std::to_string(numbers.size()) + "): " + kForm;
    return false;
  }
  std::uint32_t first = numbers[0], last = numbers[1], leadOut = numbers[2];
  if (first < 1 || first > 99) {
    error = "FIRST track number " + std::to_string(first) + " is not between 1 and 99";
    return false;
  }
  if (last > 99) {
    error = "LAST track number " + std::to_string(last) + " is above 99: a disc holds at most 99 tracks";
    return false;
  }
  if (last < first) {
    error = "LAST track " + std::to_string(last) + " is before FIRST track " + std::to_string(first);
    return false;
  }
  // Cannot wrap, since last is at least first. FIRST 3 and LAST 5 need three offsets, six numbers
  // in all.
  std::size_t tracks = last - first + 1;
  if (numbers.size() - 3 != tracks) {
    error = (numbers.size() - 3 < tracks ? "too few" : "too many") + std::string(" track offsets: tracks ") +
            std::to_string(first) + " to " + std::to_string(last) + " need " + std::to_string(tracks) +
            ", found " + std::to_string(numbers.size() - 3);
    return false;
  }
  std::vector<std::uint32_t> offsets(numbers.begin() + 3, numbers.end());
  if (offsets[0] < kLeadInFrames) {
    error = "track " + std::to_string(first) + " starts at frame " + std::to_string(offsets[0]) +
            ", inside the lead-in: offsets count the 150 lead-in frames, so the first is at least 150";
    return false;
  }
  // Strictly rising offsets give each track at least one frame and keep the length subtraction in
  // AnswerStatus from wrapping.
  for (std::size_t k = 1; k < tracks; ++k) {
    if (offsets[k] <= offsets[k - 1]) {
      error = "track offsets do not increase: track " + std::to_string(first + k) + " at frame " +
              std::to_string(offsets[k]) + " does not start after track " + std::to_string(first + k - 1) +
              " at frame " + std::to_string(offsets[k - 1]);
      return false;
    }
  }
  if (leadOut <= offsets.back()) {
    error = "LEADOUT " + std::to_string(leadOut) + " is not after the start of the last track (frame " +
            std::to_string(offsets.back()) + ")";
    return false;
  }
  if (leadOut > kLastAddressableFrame) {
    error = "LEADOUT " + std::to_string(leadOut) + " is beyond frame " +
            std::to_string(kLastAddressableFrame) + " (99:59:74), the end of the longest possible disc";
    return false;
  }
  // FIRST and LAST served only to check the count; the disc keeps just the offsets and the
  // lead-out.
  disc.offsets = std::move(offsets);
  disc.leadOut = leadOut;
  return true;
}

std::uint32_t AnswerStatus(const Disc& disc, std::uint32_t timeFormat, std::uint32_t flags,
                           CdStatusParms& parms) {
  if ((flags & CD_STATUS_ITEM) == 0) return kErrMissingItem;
  std::uint32_t count = static_cast<std::uint32_t>(disc.offsets.size());
  bool tmsf = timeFormat == CD_FORMAT_TMSF;
  bool oneTrack = (flags & CD_TRACK) != 0;
  // Answered before the check for an empty disc, so a disc without offsets reports 0 tracks as a
  // success.
  if (parms.dwItem == CD_STATUS_NUMBER_OF_TRACKS) {
    parms.dwReturn = count;
    return 0;
  }
  if (parms.dwItem != CD_STATUS_POSITION && parms.dwItem != CD_STATUS_LENGTH) return kErrUnsupportedItem;
  if (count == 0) return kErrNoDisc;
  // Without a track, a position is the current one: nothing plays, so the
  // head rests at the start of track 1.
  std::uint32_t track = oneTrack ? parms.dwTrack : 1;
  if (track < 1 || track > count) return kErrTrackOutOfRange;
  std::uint32_t start = disc.offsets[track - 1];
  if (parms.dwItem == CD_STATUS_POSITION) {
    // In TMSF a position is the track number with zero time. In milliseconds it counts the
    // lead-in: a start at frame 150 gives 2000.
    parms.dwReturn = tmsf ? PackTmsf(track, 0, 0, 0) : FramesToMs(start);
    return 0;
  }
  std::uint32_t frames;
  if (oneTrack) {
    // The last track has no successor, so the lead-out ends it. With offsets 150 and 15150 and
    // lead-out 30150, each track has 15000 frames, while the whole disc below has 29999.
    frames = (track < count ? disc.offsets[track] : disc.leadOut) - start;
  } else {
    // The driver takes the lead-out as track 1's start + the length + 1, so
    // the disc's length runs to the last frame before the lead-out.
    frames = disc.leadOut - disc.offsets[0] - 1;
  }
  // A length has no track byte, so TMSF uses the other packing, with minutes lowest: 29999 frames
  // are 6:39:74, or 399987 ms.
  parms.dwReturn = tmsf ? PackMsf(frames) : FramesToMs(frames);
  return 0;
}

}  // namespace platform::virtual_disc
