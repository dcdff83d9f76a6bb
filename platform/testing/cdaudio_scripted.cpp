/*
 * Maps device ids to scripts and records: a test fills an entry through OpenScriptedDisc, the CD
 * calls answer from it and log into it, and ScriptedDevice lets the test look inside. The status
 * and format calls return 0 on success, 1 for an id not in the map, 2 for a query without an
 * answer and 3 for a refused format.
 */
#include "platform/testing/cdaudio_scripted.h"
#include "platform/host_cdaudio.h"

#include <map>
#include <stdexcept>

namespace platform {
namespace {

std::map<CdDevice, testing::ScriptedCd> scripted;
CdDevice nextId = 1;

}  // namespace

namespace testing {

CdDevice OpenScriptedDisc(ScriptedDisc disc) {
  CdDevice id = nextId++;
  scripted[id].disc = std::move(disc);
  return id;
}

ScriptedCd& ScriptedDevice(CdDevice device) {
  auto found = scripted.find(device);
  if (found == scripted.end()) throw std::logic_error("no scripted CD device " + std::to_string(device));
  // Map entries do not move, so the reference stays valid while other devices open, until this one
  // is closed or all are reset.
  return found->second;
}

void ResetScriptedDevices() {
  scripted.clear();
  // Ids start over, so an id kept from before the reset can name a new device.
  nextId = 1;
}

}  // namespace testing

std::uint32_t CdStatus(CdDevice device, std::uint32_t flags, CdStatusParms& parms) {
  auto found = scripted.find(device);
  if (found == scripted.end()) return 1;
  testing::ScriptedCd& cd = found->second;
  std::optional<std::uint32_t> answer;
  if (flags & CD_STATUS_ITEM) {
    if (parms.dwItem == CD_STATUS_NUMBER_OF_TRACKS) {
      answer = cd.disc.trackCount;
    } else if (parms.dwItem == CD_STATUS_LENGTH && !(flags & CD_TRACK)) {
      answer = cd.disc.length;
    } else if (parms.dwItem == CD_STATUS_POSITION && (flags & CD_TRACK) && parms.dwTrack >= 1 &&
               parms.dwTrack <= cd.disc.positions.size()) {
      // Tracks count from 1: with three positions, track 3 reads positions[2], while tracks 0 and
      // 4 never get here and stay unanswered.
      answer = cd.disc.positions[parms.dwTrack - 1];
    }
  }
  // Logged before the failure return, so that unanswered queries are seen too.
  cd.queries.push_back({flags, parms.dwItem, parms.dwTrack, cd.timeFormat, answer.has_value()});
  if (!answer) return 2;
  parms.dwReturn = *answer;
  return 0;
}

std::uint32_t CdSetTimeFormat(CdDevice device, std::uint32_t format) {
  auto found = scripted.find(device);
  if (found == scripted.end()) return 1;
  // Refused formats are logged as well, though timeFormat then keeps its value.
  found->second.formatsSet.push_back(format);
  if (format != CD_FORMAT_MILLISECONDS && format != CD_FORMAT_TMSF) return 3;
  found->second.timeFormat = format;
  return 0;
}

std::uint32_t CdTimeFormat(CdDevice device) {
  auto found = scripted.find(device);
  return found == scripted.end() ? CD_FORMAT_TMSF : found->second.timeFormat;
}

bool OpenVirtualDisc(const std::string&, CdDevice&, std::string& error) {
  error = "the scripted CD platform opens only scripted discs";
  return false;
}

bool OpenCdDrive(const std::string&, CdDevice&, std::string& error) {
  error = "the scripted CD platform opens only scripted discs";
  return false;
}

// The query record goes with the device, so a test must read it before the close.
void CloseCdDevice(CdDevice device) { scripted.erase(device); }

}  // namespace platform
