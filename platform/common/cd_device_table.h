// The table of open CD devices behind the CD audio calls, shared by the
// stand-ins: 16-bit ids from 1 (the lowest free one for a new device), each
// call under one lock. Device is the platform's own record; it has at least
// a timeFormat. Lock is the platform's mutex (Windows builds without
// std::mutex bring their own).
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/cdaudio.h"
#include "platform/common/virtual_disc.h"

namespace platform {

template <typename Device, typename Lock>
class CdDeviceTable {
 public:
  bool Add(Device device, CdDevice& id, std::string& error) {
    std::lock_guard<Lock> lock(lock_);
    CdDevice candidate = 1;
    for (const auto& entry : devices_) {
      if (entry.first != candidate) break;
      if (candidate == UINT16_MAX) {
        error = "too many CD devices open";
        return false;
      }
      ++candidate;
    }
    devices_.emplace(candidate, std::move(device));
    id = candidate;
    return true;
  }

  // answer(device, parms) fills a copy of parms, so that a failed query
  // leaves the caller's block as it was.
  template <typename Answer>
  std::uint32_t Status(CdDevice id, CdStatusParms& parms, Answer answer) {
    std::lock_guard<Lock> lock(lock_);
    auto found = devices_.find(id);
    if (found == devices_.end()) return virtual_disc::kErrUnknownDevice;
    CdStatusParms copy = parms;
    std::uint32_t result = answer(found->second, copy);
    if (result == 0) parms.dwReturn = copy.dwReturn;
    return result;
  }

  std::uint32_t SetTimeFormat(CdDevice id, std::uint32_t format) {
    std::lock_guard<Lock> lock(lock_);
    auto found = devices_.find(id);
    if (found == devices_.end()) return virtual_disc::kErrUnknownDevice;
    if (format != CD_FORMAT_MILLISECONDS && format != CD_FORMAT_TMSF) return virtual_disc::kErrBadTimeFormat;
    found->second.timeFormat = format;
    return 0;
  }

  std::uint32_t TimeFormat(CdDevice id) {
    std::lock_guard<Lock> lock(lock_);
    auto found = devices_.find(id);
    return found == devices_.end() ? CD_FORMAT_TMSF : found->second.timeFormat;
  }

  void Remove(CdDevice id) {
    std::lock_guard<Lock> lock(lock_);
    devices_.erase(id);
  }

 private:
  Lock lock_;
  std::map<CdDevice, Device> devices_;
};

}  // namespace platform
