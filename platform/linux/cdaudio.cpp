// CD audio devices on Linux: virtual discs given as a table of contents, and
// real drives or disc images read through libcdio (platform/linux/cdio_disc.h). Both answer the status
// queries as the MCI CD audio device does, so that the driver's conversions
// recover the disc's exact frame addresses.
#include "platform/cdaudio.h"

#include "platform/common/cd_device_table.h"
#include "platform/common/no_destructor.h"
#include "platform/common/virtual_disc.h"
#include "platform/host_cdaudio.h"
#include "platform/linux/cdio_disc.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

using virtual_disc::Disc;
using virtual_disc::kErrNoDisc;

struct Device {
  Disc disc;
  std::uint32_t timeFormat = CD_FORMAT_MILLISECONDS;
  // Drives and images are read again whenever their track count is asked
  // for, as a drive answers for the disc in it now; empty for a virtual disc.
  std::string source;
};

NoDestructor<CdDeviceTable<Device>> devices;

// Takes the lowest free id; 0 stays unused, as it means "no device" to MCI.
std::uint32_t AnswerStatus(Device& device, std::uint32_t flags, CdStatusParms& parms) {
  if ((flags & CD_STATUS_ITEM) != 0 && parms.dwItem == CD_STATUS_NUMBER_OF_TRACKS && !device.source.empty()) {
    std::string ignored;
    if (!ReadCdioDisc(device.source, device.disc, ignored)) {
      device.disc = Disc{};
      return kErrNoDisc;
    }
  }
  return virtual_disc::AnswerStatus(device.disc, device.timeFormat, flags, parms);
}

}  // namespace

std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms) {
  return devices->Status(device, parms,
                        [flags](Device& found, CdStatusParms& answer) { return AnswerStatus(found, flags, answer); });
}

std::uint32_t CdSetTimeFormat(CdDevice device, std::uint32_t format) { return devices->SetTimeFormat(device, format); }

std::uint32_t CdTimeFormat(CdDevice device) { return devices->TimeFormat(device); }

bool OpenVirtualDisc(const std::string& toc, CdDevice& device, std::string& error) {
  Device opened;
  if (!virtual_disc::ParseToc(toc, opened.disc, error)) return false;
  return devices->Add(std::move(opened), device, error);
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
  return devices->Add(std::move(opened), device, error);
}

void CloseCdDevice(CdDevice device) { devices->Remove(device); }

}  // namespace platform
