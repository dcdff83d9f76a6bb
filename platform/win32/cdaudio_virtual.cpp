// Virtual discs for the Windows test builds, where Wine has no CD drive: a
// table of contents "FIRST LAST LEADOUT OFFSET1 ... OFFSETn" in frames, lead-in
// included, answered in the shape of the MCI CD audio device. Positions come
// as ceil(frames × 40 / 3) ms so that the driver's conversion gives the
// frames back, and the disc length so that its lead-out formula yields the
// true lead-out. Built into vantrel-cd.dll, shared by host and driver.
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cdaudio.h"

namespace platform {

namespace {

constexpr std::uint32_t kErrUnknownDevice = 1;
constexpr std::uint32_t kErrMissingItem = 2;
constexpr std::uint32_t kErrUnsupportedItem = 3;
constexpr std::uint32_t kErrTrackOutOfRange = 4;
constexpr std::uint32_t kErrBadTimeFormat = 5;
constexpr std::uint32_t kLeadInFrames = 150;
constexpr std::uint32_t kLastAddressableFrame = 100 * 60 * 75 - 1;  // 99:59:74

struct Device {
  std::vector<std::uint32_t> offsets;
  std::uint32_t leadOut = 0;
  std::uint32_t timeFormat = CD_FORMAT_MILLISECONDS;
};

std::mutex tableLock;
std::map<CdDevice, Device> devices;

std::uint32_t FramesToMs(std::uint32_t frames) {
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(frames) * 40 + 2) / 3);
}

std::uint32_t PackMsf(std::uint32_t frames) {
  std::uint32_t minutes = frames / 4500;
  if (minutes > 0xFF) minutes = 0xFF;
  return minutes | ((frames / 75) % 60) << 8 | (frames % 75) << 16;
}

bool ParseToc(const std::string& text, Device& disc, std::string& error) {
  std::istringstream in(text);
  std::vector<std::uint32_t> numbers;
  std::string token;
  while (in >> token) {
    if (token.find_first_not_of("0123456789") != std::string::npos || token.size() > 9) {
      error = "not a frame number: \"" + token + "\"";
      return false;
    }
    numbers.push_back(static_cast<std::uint32_t>(std::stoul(token)));
  }
  if (numbers.size() < 3) {
    error = "expected FIRST LAST LEADOUT OFFSET1 ... OFFSETn";
    return false;
  }
  std::uint32_t first = numbers[0], last = numbers[1];
  if (first < 1 || last > 99 || last < first || numbers.size() - 3 != last - first + 1) {
    error = "track numbers FIRST and LAST (1 to 99) must match the number of offsets";
    return false;
  }
  disc.offsets.assign(numbers.begin() + 3, numbers.end());
  disc.leadOut = numbers[2];
  if (disc.offsets[0] < kLeadInFrames) {
    error = "the first offset is inside the lead-in (below 150)";
    return false;
  }
  for (std::size_t k = 1; k < disc.offsets.size(); ++k)
    if (disc.offsets[k] <= disc.offsets[k - 1]) {
      error = "track offsets do not increase";
      return false;
    }
  if (disc.leadOut <= disc.offsets.back() || disc.leadOut > kLastAddressableFrame) {
    error = "LEADOUT must come after the last track and within 99:59:74";
    return false;
  }
  return true;
}

std::uint32_t Answer(const Device& disc, std::uint32_t flags, CdStatusParms& parms) {
  if ((flags & CD_STATUS_ITEM) == 0) return kErrMissingItem;
  std::uint32_t count = static_cast<std::uint32_t>(disc.offsets.size());
  bool tmsf = disc.timeFormat == CD_FORMAT_TMSF;
  bool oneTrack = (flags & CD_TRACK) != 0;
  if (parms.dwItem == CD_STATUS_NUMBER_OF_TRACKS) {
    parms.dwReturn = count;
    return 0;
  }
  if (parms.dwItem != CD_STATUS_POSITION && parms.dwItem != CD_STATUS_LENGTH) return kErrUnsupportedItem;
  std::uint32_t track = oneTrack ? parms.dwTrack : 1;
  if (track < 1 || track > count) return kErrTrackOutOfRange;
  std::uint32_t start = disc.offsets[track - 1];
  if (parms.dwItem == CD_STATUS_POSITION) {
    parms.dwReturn = tmsf ? (track & 0xFF) : FramesToMs(start);
    return 0;
  }
  std::uint32_t frames = oneTrack ? (track < count ? disc.offsets[track] : disc.leadOut) - start
                                  : disc.leadOut - disc.offsets[0] - 1;
  parms.dwReturn = tmsf ? PackMsf(frames) : FramesToMs(frames);
  return 0;
}

}  // namespace

std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(device);
  if (found == devices.end()) return kErrUnknownDevice;
  CdStatusParms answer = parms;
  std::uint32_t result = Answer(found->second, flags, answer);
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
  Device disc;
  if (!ParseToc(toc, disc, error)) return false;
  std::lock_guard<std::mutex> lock(tableLock);
  CdDevice candidate = 1;
  while (devices.count(candidate) != 0) {
    if (candidate == UINT16_MAX) {
      error = "too many CD devices open";
      return false;
    }
    ++candidate;
  }
  devices.emplace(candidate, std::move(disc));
  device = candidate;
  return true;
}

bool OpenCdDrive(const std::string&, CdDevice&, std::string& error) {
  error = "this test build plays virtual discs only (--toc)";
  return false;
}

void CloseCdDevice(CdDevice device) {
  std::lock_guard<std::mutex> lock(tableLock);
  devices.erase(device);
}

}  // namespace platform
