// Load and unload of the module, and the state they set up.
#pragma once
#include "platform/ui.h"

namespace vcddb {

inline constexpr const char* kDriverVersion = "1.07";
inline constexpr const char* kClientName = "VantrelCDPlayer(CDDB)";
inline constexpr const char* kCaption = "Vantrel CD Player - CDDB driver";
inline constexpr const char* kHostWindowClass = "VANTREL_CD_CLASS";
inline constexpr const char* kHostWindowTitle = "Vantrel CD Player";
inline constexpr int kLocalQueryIconId = 103;
inline constexpr int kRemoteQueryIconId = 105;

// The module's resources (its "instance"), the host's main window and the two
// status icons: set at attach, released at detach.
extern const platform::ModuleResources* moduleInstance;
extern platform::WindowHandle hostWindow;
extern platform::IconHandle localQueryIcon;   // icon 103
extern platform::IconHandle remoteQueryIcon;  // icon 105

// What the loader's notifications do; tests call them directly.
void AttachDriver(const platform::ModuleResources* module);
void DetachDriver();

// The date and time the module was built, as the compiler gives them
// ("Oct 17 1997", "13:14:26").
const char* BuildDate();
const char* BuildTime();

// Hooks that other subsystems add to detach, in the order they release.
void ReleaseTocArrays();

}  // namespace vcddb
