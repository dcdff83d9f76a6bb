/*
 * Backs the loader calls with dlopen, dlsym and dlclose, and finds the default driver through the
 * running program's own link under /proc.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "host/module_loader.h"

namespace vantrel {

void* OpenModule(const std::string& path, std::string& error) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) error = dlerror();
  return module;
}

ModuleFunction ModuleSymbol(void* module, const char* name) {
  return reinterpret_cast<ModuleFunction>(dlsym(module, name));
}

void CloseModule(void* module) { dlclose(module); }

std::string DefaultDriverPath() {
  char self[PATH_MAX];
  // readlink writes no terminating null, so the path is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "./V_CDDB.so";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.find_last_of('/') + 1) + "V_CDDB.so";
}

}  // namespace vantrel
