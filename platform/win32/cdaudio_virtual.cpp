// Virtual discs for the Windows test builds, where Wine has no CD drive: a
// table of contents "FIRST LAST LEADOUT OFFSET1 ... OFFSETn" in frames, lead-in
// included, answered in the shape of the MCI CD audio device. Positions come
// as ceil(frames × 40 / 3) ms so that the driver's conversion gives the
// frames back, and the disc length so that its lead-out formula yields the
// true lead-out. Built into vantrel-cd.dll, shared by host and driver.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/common/cd_device_table.h"
#include "platform/cdaudio.h"
#include "platform/common/virtual_disc.h"
#include "platform/host_cdaudio.h"
#include "platform/win32/critical_section.h"

// In vantrel-cd.dll these are its exports, and its only ones; in the static
// library of the unit tests, plain functions.
#ifdef VANTREL_CD_DLL
#define VANTREL_CD_EXPORT __declspec(dllexport)
#else
#define VANTREL_CD_EXPORT
#endif

namespace platform {

namespace {

struct Device {
  virtual_disc::Disc disc;
  std::uint32_t timeFormat = CD_FORMAT_MILLISECONDS;
};

CdDeviceTable<Device, win32::CriticalSection> devices;

}  // namespace

VANTREL_CD_EXPORT std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms) {
  return devices.Status(device, parms, [flags](Device& found, CdStatusParms& answer) {
    return virtual_disc::AnswerStatus(found.disc, found.timeFormat, flags, answer);
  });
}

VANTREL_CD_EXPORT std::uint32_t CdSetTimeFormat(CdDevice device, std::uint32_t format) {
  return devices.SetTimeFormat(device, format);
}

VANTREL_CD_EXPORT std::uint32_t CdTimeFormat(CdDevice device) { return devices.TimeFormat(device); }

VANTREL_CD_EXPORT bool OpenVirtualDisc(const std::string& toc, CdDevice& device, std::string& error) {
  Device disc;
  if (!virtual_disc::ParseToc(toc, disc.disc, error)) return false;
  return devices.Add(std::move(disc), device, error);
}

VANTREL_CD_EXPORT bool OpenCdDrive(const std::string&, CdDevice&, std::string& error) {
  error = "this test build plays virtual discs only (--toc)";
  return false;
}

VANTREL_CD_EXPORT void CloseCdDevice(CdDevice device) { devices.Remove(device); }

}  // namespace platform
