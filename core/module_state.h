// What the loader's attach sets up for the whole life of the module: its
// resources, the host's main window and the two status icons.
#pragma once
#include "platform/ui.h"

namespace vcddb {

// The module's resources (its "instance"), the host's main window and the two
// status icons: set at attach, released at detach.
extern const platform::ModuleResources* moduleInstance;
extern platform::WindowHandle hostWindow;
extern platform::IconHandle localQueryIcon;   // icon 103
extern platform::IconHandle remoteQueryIcon;  // icon 105

}  // namespace vcddb
