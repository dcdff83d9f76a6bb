#include "platform/cdaudio.h"

namespace platform {

std::uint32_t CdStatus(CdDevice, std::uint32_t, CdStatusParms&) { return 1; }
std::uint32_t CdSetTimeFormat(CdDevice, std::uint32_t) { return 1; }
std::uint32_t CdTimeFormat(CdDevice) { return CD_FORMAT_TMSF; }
bool OpenVirtualDisc(const std::string&, CdDevice&, std::string& error) {
  error = "not built yet";
  return false;
}
bool OpenCdDrive(const std::string&, CdDevice&, std::string& error) {
  error = "not built yet";
  return false;
}
void CloseCdDevice(CdDevice) {}

}  // namespace platform
