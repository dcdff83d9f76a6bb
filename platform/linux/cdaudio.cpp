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

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

NoDestructor<CdDeviceTable<Device, std::mutex>> devices;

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

namespace {

// The first optical drive, as udev names it on every Linux system.
constexpr const char* kDefaultDrive = "/dev/cdrom";

// Why the user may not read path: a drive is readable by its group (cdrom,
// on Debian), which a user joins once.
std::string NoPermission(const struct stat& info) {
  std::string reason = std::strerror(EACCES);
  const struct group* owners = getgrgid(info.st_gid);
  if ((info.st_mode & S_IRGRP) != 0 && owners != nullptr && info.st_gid != 0)
    reason += std::string(": its group ") + owners->gr_name + " may read it; join it (sudo adduser $USER " +
              owners->gr_name + ") and log in again";
  return reason;
}

bool OpenNamedDrive(const std::string& path, CdDevice& device, std::string& error) {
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
  if (access(path.c_str(), R_OK) != 0 && errno == EACCES) {
    error = NoPermission(info);
    return false;
  }
  // libcdio tells an image by its name: /dev/cdrom is read as what it links
  // to (/dev/sr0, or an image's .cue).
  Device opened;
  char* resolved = realpath(path.c_str(), nullptr);
  opened.source = resolved != nullptr ? resolved : path;
  std::free(resolved);
  if (!ReadCdioDisc(opened.source, opened.disc, error)) return false;
  return devices->Add(std::move(opened), device, error);
}

}  // namespace

bool OpenCdDrive(const std::string& path, CdDevice& device, std::string& error) {
  if (!path.empty()) return OpenNamedDrive(path, device, error);
  if (OpenNamedDrive(kDefaultDrive, device, error)) return true;
  error = std::string(kDefaultDrive) + ": " + error;
  return false;
}

void CloseCdDevice(CdDevice device) { devices->Remove(device); }

}  // namespace platform
