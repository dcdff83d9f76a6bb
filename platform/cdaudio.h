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

}  // namespace platform
