// The Windows module whose resources (icons, dialog templates) the platform
// loads: the driver's DLL once DllMain has run, otherwise the program itself.
#pragma once
#include <windows.h>

namespace platform::win32 {

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

}  // namespace platform::win32
