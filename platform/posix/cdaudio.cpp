// CD audio devices on Linux: virtual discs given as a table of contents, and
// real drives or disc images read through libcdio. Both answer the status
// queries as the MCI CD audio device does, so that the driver's conversions
// recover the disc's exact frame addresses.
#include "platform/cdaudio.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// This stand-in's own error codes; callers only tell zero from non-zero.
constexpr std::uint32_t kErrUnknownDevice = 1;
constexpr std::uint32_t kErrMissingItem = 2;
constexpr std::uint32_t kErrUnsupportedItem = 3;
constexpr std::uint32_t kErrTrackOutOfRange = 4;
constexpr std::uint32_t kErrBadTimeFormat = 5;
constexpr std::uint32_t kErrNoDisc = 6;

constexpr std::uint32_t kLeadInFrames = 150;  // 2 seconds before LBA 0
constexpr std::uint32_t kFramesPerSecond = 75;
// 99:59:74, the last address that the disc's minute-second-frame
// addressing can name: no disc reaches further.
constexpr std::uint32_t kLastAddressableFrame = 100 * 60 * kFramesPerSecond - 1;

struct Disc {
  std::vector<std::uint32_t> offsets;  // start of each track, frames with lead-in
  std::uint32_t leadOut = 0;           // frames with lead-in
};

struct Device {
  Disc disc;
  std::uint32_t timeFormat = CD_FORMAT_MILLISECONDS;
  // Drives and images are read again whenever their track count is asked
  // for, as a drive answers for the disc in it now; empty for a virtual disc.
  std::string source;
};

std::mutex tableLock;
std::map<CdDevice, Device> devices;

// ceil(frames × 40 / 3): the smallest millisecond value that the driver's
// conversion (× 0.075, truncated) turns back into these frames.
std::uint32_t FramesToMs(std::uint32_t frames) {
  std::uint64_t ms = (static_cast<std::uint64_t>(frames) * 40 + 2) / 3;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(ms);
}

std::uint32_t PackTmsf(std::uint32_t track, std::uint32_t minutes, std::uint32_t seconds,
                       std::uint32_t frames) {
  return (track & 0xFF) | (minutes & 0xFF) << 8 | (seconds & 0xFF) << 16 | (frames & 0xFF) << 24;
}

// Lengths come as minutes, seconds and frames when the format is TMSF.
std::uint32_t PackMsf(std::uint32_t frames) {
  std::uint32_t minutes = frames / (60 * kFramesPerSecond);
  if (minutes > 0xFF) minutes = 0xFF;
  return minutes | ((frames / kFramesPerSecond) % 60) << 8 | (frames % kFramesPerSecond) << 16;
}

// --- Virtual discs -------------------------------------------------------

std::string FieldName(std::size_t index) {
  switch (index) {
    case 0: return "FIRST";
    case 1: return "LAST";
    case 2: return "LEADOUT";
    default: return "OFFSET" + std::to_string(index - 2);
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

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
    if (token.size() > 1 && token[0] == '-' &&
        token.find_first_not_of("0123456789", 1) == std::string_view::npos) {
      error = field + " is negative (" + std::string(token) + "): frame numbers start at 0";
      return false;
    }
    if (token.find_first_not_of("0123456789") != std::string_view::npos) {
      error = field + " is not a number: \"" + std::string(token) + "\"";
      return false;
    }
    std::uint32_t value = 0;
    auto [rest, result] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result != std::errc() || rest != token.data() + token.size()) {
      error = field + " is too large: " + std::string(token);
      return false;
    }
    numbers.push_back(value);
  }
}

bool ParseToc(std::string_view text, Disc& disc, std::string& error) {
  static const std::string kForm = "expected FIRST LAST LEADOUT OFFSET1 ... OFFSETn";
  std::vector<std::uint32_t> numbers;
  if (!ParseNumbers(text, numbers, error)) return false;
  if (numbers.empty()) {
    error = "empty table of contents: " + kForm;
    return false;
  }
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
  disc.offsets = std::move(offsets);
  disc.leadOut = leadOut;
  return true;
}

// --- Drives and images through libcdio ------------------------------------

// libcdio reports through a process-wide log handler whose default prints to
// stderr. While we call it, its warnings and errors are caught, and they
// become part of our error text instead.
std::mutex cdioLock;  // guards the handler switch and cdioMessages
std::vector<std::string> cdioMessages;

void CatchCdioMessage(cdio_log_level_t level, const char message[]) {
  if (level < CDIO_LOG_WARN || message == nullptr) return;
  std::string text = message;
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  if (!text.empty()) cdioMessages.push_back(std::move(text));
}

class CdioMessageCatcher {
 public:
  CdioMessageCatcher() : lock_(cdioLock), previous_(cdio_log_set_handler(CatchCdioMessage)) {
    cdioMessages.clear();
  }
  ~CdioMessageCatcher() { cdio_log_set_handler(previous_); }
  CdioMessageCatcher(const CdioMessageCatcher&) = delete;
  CdioMessageCatcher& operator=(const CdioMessageCatcher&) = delete;

  // " (what libcdio said)", or nothing. Its closing "init failed" only
  // repeats that the open failed, so it is left out when there is more.
  std::string Detail() const {
    std::string detail;
    for (const std::string& message : cdioMessages) {
      if (message == "init failed" && cdioMessages.size() > 1) continue;
      detail += (detail.empty() ? "" : "; ") + message;
    }
    return detail.empty() ? "" : " (" + detail + ")";
  }

 private:
  std::lock_guard<std::mutex> lock_;
  cdio_log_handler_t previous_;
};

struct CdioCloser {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

bool ReadCdioDisc(const std::string& source, Disc& disc, std::string& error) {
  CdioMessageCatcher catcher;
  std::unique_ptr<CdIo_t, CdioCloser> cdio(cdio_open(source.c_str(), DRIVER_UNKNOWN));
  if (!cdio) {
    error = "not a CD drive or a disc image that can be read" + catcher.Detail();
    return false;
  }
  track_t first = cdio_get_first_track_num(cdio.get());
  track_t count = cdio_get_num_tracks(cdio.get());
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
    error = "no disc, or its table of contents cannot be read" + catcher.Detail();
    return false;
  }
  Disc read;
  // The queries count tracks from 1 whatever the disc's first number is.
  for (unsigned k = 0; k <= count; ++k) {
    track_t track = k == count ? static_cast<track_t>(CDIO_CDROM_LEADOUT_TRACK) : static_cast<track_t>(first + k);
    lsn_t lsn = cdio_get_track_lsn(cdio.get(), track);
    if (lsn == CDIO_INVALID_LSN || lsn < 0) {
      error = "the table of contents has no address for " +
              (k == count ? std::string("the lead-out") : "track " + std::to_string(track)) + catcher.Detail();
      return false;
    }
    std::uint32_t frames = static_cast<std::uint32_t>(lsn) + kLeadInFrames;
    std::uint32_t previous = k == 0 ? 0 : read.offsets.back();
    if (k > 0 && frames <= previous) {
      error = "the table of contents is out of order at " +
              (k == count ? std::string("the lead-out") : "track " + std::to_string(track));
      return false;
    }
    if (k == count) {
      read.leadOut = frames;
    } else {
      read.offsets.push_back(frames);
    }
  }
  disc = std::move(read);
  return true;
}

// --- The device table ------------------------------------------------------

// Takes the lowest free id; 0 stays unused, as it means "no device" to MCI.
bool AddDevice(Device device, CdDevice& id, std::string& error) {
  std::lock_guard<std::mutex> lock(tableLock);
  CdDevice candidate = 1;
  for (const auto& entry : devices) {
    if (entry.first != candidate) break;
    if (candidate == UINT16_MAX) {
      error = "too many CD devices open";
      return false;
    }
    ++candidate;
  }
  devices.emplace(candidate, std::move(device));
  id = candidate;
  return true;
}

std::uint32_t AnswerStatus(Device& device, std::uint32_t flags, CdStatusParms& parms) {
  if ((flags & CD_STATUS_ITEM) == 0) return kErrMissingItem;
  if (parms.dwItem == CD_STATUS_NUMBER_OF_TRACKS && !device.source.empty()) {
    std::string ignored;
    if (!ReadCdioDisc(device.source, device.disc, ignored)) {
      device.disc = Disc{};
      return kErrNoDisc;
    }
  }
  const Disc& disc = device.disc;
  std::uint32_t count = static_cast<std::uint32_t>(disc.offsets.size());
  bool tmsf = device.timeFormat == CD_FORMAT_TMSF;
  bool oneTrack = (flags & CD_TRACK) != 0;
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
    parms.dwReturn = tmsf ? PackTmsf(track, 0, 0, 0) : FramesToMs(start);
    return 0;
  }
  std::uint32_t frames;
  if (oneTrack) {
    frames = (track < count ? disc.offsets[track] : disc.leadOut) - start;
  } else {
    // The driver takes the lead-out as track 1's start + the length + 1, so
    // the disc's length runs to the last frame before the lead-out.
    frames = disc.leadOut - disc.offsets[0] - 1;
  }
  parms.dwReturn = tmsf ? PackMsf(frames) : FramesToMs(frames);
  return 0;
}

}  // namespace

std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(device);
  if (found == devices.end()) return kErrUnknownDevice;
  // Answer into a copy so that a failed query leaves the caller's block as it was.
  CdStatusParms answer = parms;
  std::uint32_t result = AnswerStatus(found->second, flags, answer);
  if (result == 0) parms.dwReturn = answer.dwReturn;
  return result;
}

std::uint32_t CdSetTimeFormat(CdDevice device, std::uint32_t format) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(device);
  if (found == devices.end()) return kErrUnknownDevice;
  if (format != CD_FORMAT_MILLISECONDS && format != CD_FORMAT_TMSF) return kErrBadTimeFormat;
  found->second.timeFormat = format;
  return 0;
}

std::uint32_t CdTimeFormat(CdDevice device) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(device);
  return found == devices.end() ? CD_FORMAT_TMSF : found->second.timeFormat;
}

bool OpenVirtualDisc(const std::string& toc, CdDevice& device, std::string& error) {
  Device opened;
  if (!ParseToc(toc, opened.disc, error)) return false;
  return AddDevice(std::move(opened), device, error);
}

bool OpenCdDrive(const std::string& path, CdDevice& device, std::string& error) {
  if (path.empty()) {
    error = "no CD drive or disc image named";
    return false;
  }
  // libcdio says little about a path that is not there; the system says it plainly.
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    error = "a directory, not a CD drive or disc image";
    return false;
  }
  Device opened;
  opened.source = path;
  if (!ReadCdioDisc(path, opened.disc, error)) return false;
  return AddDevice(std::move(opened), device, error);
}

void CloseCdDevice(CdDevice device) {
  std::lock_guard<std::mutex> lock(tableLock);
  devices.erase(device);
}

}  // namespace platform
