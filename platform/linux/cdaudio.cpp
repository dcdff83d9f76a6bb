// CD audio devices on Linux: virtual discs given as a table of contents, and
// real drives or disc images read through libcdio. Both answer the status
// queries as the MCI CD audio device does, so that the driver's conversions
// recover the disc's exact frame addresses.
#include "platform/cdaudio.h"

#include "platform/common/cd_device_table.h"
#include "platform/common/no_destructor.h"
#include "platform/common/virtual_disc.h"
#include "platform/host_cdaudio.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
namespace {

using virtual_disc::Disc;
using virtual_disc::kErrNoDisc;
using virtual_disc::kLeadInFrames;

struct Device {
  Disc disc;
  std::uint32_t timeFormat = CD_FORMAT_MILLISECONDS;
  // Drives and images are read again whenever their track count is asked
  // for, as a drive answers for the disc in it now; empty for a virtual disc.
  std::string source;
};

NoDestructor<CdDeviceTable<Device>> devices;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// --- Drives and images through libcdio ------------------------------------

// libcdio reports through a process-wide log handler whose default prints to
// stderr. While we call it, its warnings and errors are caught, and they
// become part of our error text instead.
std::mutex cdioLock;  // guards the handler switch and cdioMessages
NoDestructor<std::vector<std::string>> cdioMessagesStorage;
std::vector<std::string>& cdioMessages = *cdioMessagesStorage;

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
