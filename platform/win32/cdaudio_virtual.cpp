// Virtual discs for the Windows test builds, where Wine has no CD drive: a
// table of contents "FIRST LAST LEADOUT OFFSET1 ... OFFSETn" in frames, lead-in
// included, answered in the shape of the MCI CD audio device. Positions come
// as ceil(frames × 40 / 3) ms so that the driver's conversion gives the
// frames back, and the disc length so that its lead-out formula yields the
// true lead-out. Built into vantrel-cd.dll, shared by host and driver.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/cdaudio.h"
#include "platform/virtual_disc.h"

namespace platform {

namespace {

using virtual_disc::kErrBadTimeFormat;
using virtual_disc::kErrUnknownDevice;

struct Device {
  virtual_disc::Disc disc;
  std::uint32_t timeFormat = CD_FORMAT_MILLISECONDS;
};

std::mutex tableLock;
std::map<CdDevice, Device> devices;

}  // namespace

std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto found = devices.find(device);
  if (found == devices.end()) return kErrUnknownDevice;
  CdStatusParms answer = parms;
  std::uint32_t result = virtual_disc::AnswerStatus(found->second.disc, found->second.timeFormat, flags, answer);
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
  if (!virtual_disc::ParseToc(toc, disc.disc, error)) return false;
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
