// CD audio devices through winmm's MCI: the host opens the "cdaudio" device
// and the driver asks it for the track count, positions and length.
#include <windows.h>
#include <mmsystem.h>

#include <string>

#include "platform/cdaudio.h"
#include "platform/host_cdaudio.h"

namespace platform {

static_assert(CD_WAIT == MCI_WAIT && CD_TRACK == MCI_TRACK && CD_STATUS_ITEM == MCI_STATUS_ITEM);
static_assert(CD_STATUS_LENGTH == MCI_STATUS_LENGTH && CD_STATUS_POSITION == MCI_STATUS_POSITION &&
              CD_STATUS_NUMBER_OF_TRACKS == MCI_STATUS_NUMBER_OF_TRACKS);
static_assert(CD_FORMAT_MILLISECONDS == MCI_FORMAT_MILLISECONDS && CD_FORMAT_TMSF == MCI_FORMAT_TMSF);

namespace {

std::string ErrorText(MCIERROR error) {
  char text[256] = {};
  if (!mciGetErrorStringA(error, text, sizeof text)) return "MCI error " + std::to_string(error);
  return text;
}

}  // namespace

std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms) {
  // A block of our own: MCI may write dwReturn on a failed query, and the
  // interface promises the caller's answer stays as it was then.
  MCI_STATUS_PARMS status{};
  status.dwCallback = parms.dwCallback;
  status.dwItem = parms.dwItem;
  status.dwTrack = parms.dwTrack;
  MCIERROR error = mciSendCommandA(device, MCI_STATUS, flags, reinterpret_cast<DWORD_PTR>(&status));
  if (error == 0) parms.dwReturn = static_cast<std::uint32_t>(status.dwReturn);
  return error;
}

std::uint32_t CdSetTimeFormat(CdDevice device, std::uint32_t format) {
  MCI_SET_PARMS set{};
  set.dwTimeFormat = format;
  return mciSendCommandA(device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
}

std::uint32_t CdTimeFormat(CdDevice device) {
  MCI_STATUS_PARMS status{};
  status.dwItem = MCI_STATUS_TIME_FORMAT;
  if (mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&status)) != 0)
    return CD_FORMAT_TMSF;
  return static_cast<std::uint32_t>(status.dwReturn);
}

bool OpenVirtualDisc(const std::string&, CdDevice&, std::string& error) {
  error = "this build reads real CD drives through MCI; virtual discs need the test build";
  return false;
}

// path is a drive ("D:"), or empty for the system's default CD audio device.
bool OpenCdDrive(const std::string& path, CdDevice& device, std::string& error) {
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "cdaudio";
  DWORD flags = MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE | MCI_WAIT;
  if (!path.empty()) {
    open.lpstrElementName = path.c_str();
    flags |= MCI_OPEN_ELEMENT;
  }
  MCIERROR result = mciSendCommandA(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open));
  if (result != 0) {
    error = ErrorText(result);
    return false;
  }
  device = static_cast<CdDevice>(open.wDeviceID);
  return true;
}

void CloseCdDevice(CdDevice device) { mciSendCommandA(device, MCI_CLOSE, MCI_WAIT, 0); }

}  // namespace platform
