// The module's own resources, built in: the icons and the dialog templates
// (resources/dialogs.h) that the platform loads by number.
#pragma once
#include "platform/ui.h"

namespace vcddb {

extern const platform::ModuleResources kModuleResources;

}  // namespace vcddb
