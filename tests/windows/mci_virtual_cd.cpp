// An MCI driver of the "cdaudio" type that plays virtual discs, for running
// the vantrel.exe and V_CDDB.dll that ship, which ask real drives through
// winmm, where there is no drive: in a Wine prefix whose registry names this
// DLL for cdaudio (MCI32), "vantrel.exe --device TOC" opens the device with
// the table of contents "FIRST LAST LEADOUT OFFSET1 ... OFFSETn" as its
// element name, and the driver's MCI_STATUS queries are answered from it as a
// drive holding that disc would answer them.
//
// winmm hands an MCI driver the Unicode forms of the open parameters, and the
// status and set blocks as the program gave them.
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>

#include <string>

#include "platform/common/virtual_disc.h"

namespace {

namespace vd = platform::virtual_disc;

struct Device {
  bool open = false;
  vd::Disc disc;
  DWORD timeFormat = MCI_FORMAT_MILLISECONDS;
};

// A few devices at once are plenty for a test; the driver's id is the slot + 1.
Device devices[8];

Device* Find(DWORD_PTR id) { return id >= 1 && id <= 8 && devices[id - 1].open ? &devices[id - 1] : nullptr; }

LRESULT OpenDevice(MCI_OPEN_DRIVER_PARMS* parms) {
  for (DWORD_PTR i = 0; i < 8; ++i) {
    if (devices[i].open) continue;
    devices[i] = Device{};
    devices[i].open = true;
    parms->wCustomCommandTable = MCI_NO_COMMAND_TABLE;
    parms->wType = MCI_DEVTYPE_CD_AUDIO;
    return static_cast<LRESULT>(i + 1);
  }
  return 0;
}

// The element name is the table of contents; without one, the drive is empty.
LRESULT LoadDisc(Device& device, DWORD flags, const MCI_OPEN_PARMSW* parms) {
  if ((flags & MCI_OPEN_ELEMENT) == 0 || parms == nullptr || parms->lpstrElementName == nullptr) return 0;
  std::string toc;
  for (const wchar_t* c = parms->lpstrElementName; *c != L'\0'; ++c) toc += static_cast<char>(*c & 0x7F);
  std::string error;
  return vd::ParseToc(toc, device.disc, error) ? 0 : MCIERR_INVALID_FILE;
}

LRESULT Status(const Device& device, DWORD flags, MCI_STATUS_PARMS* parms) {
  if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  if ((flags & MCI_STATUS_ITEM) != 0 && parms->dwItem == MCI_STATUS_TIME_FORMAT) {
    parms->dwReturn = device.timeFormat;
    return 0;
  }
  platform::CdStatusParms answer{0, 0, static_cast<std::uint32_t>(parms->dwItem),
                                 static_cast<std::uint32_t>(parms->dwTrack)};
  if (vd::AnswerStatus(device.disc, device.timeFormat, flags, answer) != 0) return MCIERR_OUTOFRANGE;
  parms->dwReturn = answer.dwReturn;
  return 0;
}

LRESULT Set(Device& device, DWORD flags, const MCI_SET_PARMS* parms) {
  if ((flags & MCI_SET_TIME_FORMAT) == 0) return 0;
  if (parms == nullptr) return MCIERR_NULL_PARAMETER_BLOCK;
  if (parms->dwTimeFormat != MCI_FORMAT_MILLISECONDS && parms->dwTimeFormat != MCI_FORMAT_TMSF)
    return MCIERR_BAD_TIME_FORMAT;
  device.timeFormat = parms->dwTimeFormat;
  return 0;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK DriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM first,
                                                             LPARAM second) {
  switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
      return 1;
    case DRV_OPEN:
      // Opened by winmm for an MCI device: second holds its open parameters.
      return second != 0 ? OpenDevice(reinterpret_cast<MCI_OPEN_DRIVER_PARMS*>(second)) : 1;
    case DRV_CLOSE:
      if (Device* device = Find(id)) device->open = false;
      return 1;
    case DRV_QUERYCONFIGURE:
      return 0;
    default:
      break;
  }
  Device* device = Find(id);
  if (device == nullptr) return message >= DRV_MCI_FIRST ? MCIERR_INVALID_DEVICE_ID : 0;
  auto flags = static_cast<DWORD>(first);
  switch (message) {
    case MCI_OPEN_DRIVER:
      return LoadDisc(*device, flags, reinterpret_cast<const MCI_OPEN_PARMSW*>(second));
    case MCI_CLOSE_DRIVER:
      return 0;
    case MCI_STATUS:
      return Status(*device, flags, reinterpret_cast<MCI_STATUS_PARMS*>(second));
    case MCI_SET:
      return Set(*device, flags, reinterpret_cast<const MCI_SET_PARMS*>(second));
    default:
      return MCIERR_UNSUPPORTED_FUNCTION;
  }
}
