// A scripted CD audio device for tests that need answers no real disc gives
// (120 tracks, no tracks, a query that fails) or must see which queries the
// driver sent. Linked in place of the real CD audio stand-in (target
// vplat_testing_scripted_cd): it implements all of platform/cdaudio.h, and
// OpenVirtualDisc and OpenCdDrive refuse.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/cdaudio.h"
#include "platform/host_cdaudio.h"

namespace platform::testing {

// What the device answers, whatever the time format; an empty answer makes
// that query fail and leaves dwReturn alone.
struct ScriptedDisc {
  std::optional<std::uint32_t> trackCount = 0;
  // The position of track n is positions[n - 1]; tracks beyond the list fail.
  std::vector<std::optional<std::uint32_t>> positions;
  std::optional<std::uint32_t> length = 0;
};

struct CdQuery {
  std::uint32_t flags;
  std::uint32_t item;
  std::uint32_t track;       // dwTrack as sent, also when CD_TRACK is not set
  std::uint32_t timeFormat;  // the device's format when it was asked
  bool answered;
};

struct ScriptedCd {
  ScriptedDisc disc;
  std::uint32_t timeFormat = CD_FORMAT_MILLISECONDS;
  std::vector<CdQuery> queries;
  std::vector<std::uint32_t> formatsSet;  // every CdSetTimeFormat, in order
};

// Opens a device (ids from 1) that answers from the script.
CdDevice OpenScriptedDisc(ScriptedDisc disc);
// The open device's script and record; the device must be open.
ScriptedCd& ScriptedDevice(CdDevice device);
// Closes every scripted device.
void ResetScriptedDevices();

}  // namespace platform::testing
