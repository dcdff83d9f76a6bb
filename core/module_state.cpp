/*
 * Defines the module-wide handles, all null or zero until attach fills them.
 */
#include "core/module_state.h"

namespace vcddb {

const platform::ModuleResources* moduleInstance = nullptr;
platform::WindowHandle hostWindow = 0;
platform::IconHandle localQueryIcon = 0;
platform::IconHandle remoteQueryIcon = 0;

}  // namespace vcddb
