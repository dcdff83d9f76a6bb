// The loader's notifications for V_CDDB.dll: process attach and detach run the
// same attach and detach as the load hooks of the other platforms.
#include <windows.h>

#include "driver/lifecycle.h"
#include "platform/win32/module_instance.h"
#include "resources/module_resources.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      platform::win32::SetModuleInstance(instance);
      vcddb::AttachDriver(&vcddb::kModuleResources);
      break;
    case DLL_PROCESS_DETACH:
      vcddb::DetachDriver();
      break;
    default:  // thread attach and detach: nothing to do
      break;
  }
  return TRUE;
}
