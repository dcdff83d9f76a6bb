/*
 * Backs the loader calls with LoadLibraryA, GetProcAddress and FreeLibrary, and looks for the
 * default driver next to the running program's file.
 */
#include <windows.h>

#include "host/module_loader.h"

namespace vantrel {

void* OpenModule(const std::string& path, std::string& error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    // Taken before any other call, since a later one may replace the thread's last error.
    DWORD code = GetLastError();
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    // Without a system message the number stands alone; with one, the loop below strips its line
    // break.
    error = "LoadLibrary error " + std::to_string(code) + (text[0] != '\0' ? std::string(": ") + text : "");
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' ')) error.pop_back();
  }
  return reinterpret_cast<void*>(module);
}

ModuleFunction ModuleSymbol(void* module, const char* name) {
  // Through void (*)(): the one function pointer type every other converts
  // from without a warning.
  return reinterpret_cast<ModuleFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(reinterpret_cast<HMODULE>(module), name)));
}

void CloseModule(void* module) { FreeLibrary(reinterpret_cast<HMODULE>(module)); }

std::string DefaultDriverPath() {
  char self[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  // A length that fills the buffer means a cut path, so the bare file name is used.
  if (n == 0 || n >= sizeof self) return "V_CDDB.dll";
  std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1) + "V_CDDB.dll";
}

}  // namespace vantrel
