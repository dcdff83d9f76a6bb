// The module's own resources, built in: the icons (and, later, the dialog
// templates) that the platform loads by number.
#pragma once
#include "platform/ui.h"

namespace vcddb {

extern const platform::ModuleResources kModuleResources;

}  // namespace vcddb
