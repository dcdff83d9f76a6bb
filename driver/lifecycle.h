// Load and unload of the module, and the exports that only answer with
// constants or the driver's version.
#pragma once
#include <cstdint>

#include "platform/ui.h"

namespace vcddb {

// What the loader's notifications do; tests call them directly. Safe in any
// order a host may bring about: detach without attach, detach twice, attach
// again after detach, and exports called before attach or after detach (they
// then find an empty record and the settings as last loaded).
void AttachDriver(const platform::ModuleResources* module);
void DetachDriver();

// The date and time the module was built, as the compiler gives them
// ("Oct 17 1997", "13:14:26").
const char* BuildDate();
const char* BuildTime();

// 1 for a host of version 1.20 or later; otherwise a box says so and 0.
std::int32_t AckVersion(std::int32_t hostMajor, std::int32_t hostMinor);

// The three lines of the version text into buffer (no bound: the host's
// buffer must hold them); returns the characters written.
std::int32_t WriteVersionText(char* buffer);

}  // namespace vcddb
