// CD audio devices, in the shape of the MCI CD audio device: a table of open
// devices with 16-bit ids, a status query and a time-format switch.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

using CdDevice = std::uint16_t;

// The status block the driver hands to every status query. Only dwReturn is
// written by the device, and only when the query succeeds: a failed query
// leaves the previous answer in place.
struct CdStatusParms {
  std::uint32_t dwCallback;
  std::uint32_t dwReturn;
  std::uint32_t dwItem;
  std::uint32_t dwTrack;
};

inline constexpr std::uint32_t CD_STATUS_LENGTH = 1;
inline constexpr std::uint32_t CD_STATUS_POSITION = 2;
inline constexpr std::uint32_t CD_STATUS_NUMBER_OF_TRACKS = 3;

inline constexpr std::uint32_t CD_WAIT = 0x2;
inline constexpr std::uint32_t CD_TRACK = 0x10;
inline constexpr std::uint32_t CD_STATUS_ITEM = 0x100;

inline constexpr std::uint32_t CD_FORMAT_MILLISECONDS = 0;
inline constexpr std::uint32_t CD_FORMAT_TMSF = 10;

// Asks device for the item in parms (with CD_TRACK: of track dwTrack, from 1).
// Positions and lengths come in the device's current time format. Returns 0 on
// success, otherwise an error code and dwReturn is left alone.
std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms);

// Sets the time format (CD_FORMAT_MILLISECONDS or CD_FORMAT_TMSF). Returns 0 on
// success.
std::uint32_t CdSetTimeFormat(CdDevice device, std::uint32_t format);

// The device's current time format; CD_FORMAT_TMSF for a device not open.
std::uint32_t CdTimeFormat(CdDevice device);

// Host side: opening and closing devices.
//
// A virtual disc from a table of contents "FIRST LAST LEADOUT OFFSET1 ... OFFSETn",
// in frames with the lead-in included (so the first offset is at least 150),
// the lead-out at most 449,999 (99:59:74). Its tracks are asked for as 1 to
// LAST - FIRST + 1, as a drive's are, whatever FIRST is. Positions come as
// ceil(frames × 40 / 3) ms and the length as that of the frames from track 1
// to the one before the lead-out, so that the driver's conversion and its
// "track 1 + length + 1" give back the exact offsets and lead-out. On failure
// returns false, leaves device alone and says in error what is wrong.
bool OpenVirtualDisc(const std::string& toc, CdDevice& device, std::string& error);
// A real drive (/dev/cdrom) or a disc image (a CUE sheet, say), read through
// libcdio and answering as a virtual disc does. The disc is read again at
// every track-count query, so a changed disc is seen and a missing one makes
// the queries fail. On failure returns false, leaves device alone and says in
// error why: the system's reason for a path that cannot be reached, else
// what libcdio reported.
bool OpenCdDrive(const std::string& path, CdDevice& device, std::string& error);
void CloseCdDevice(CdDevice device);

}  // namespace platform
