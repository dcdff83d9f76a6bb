#include "platform/linux/parts.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace platform::parts {

namespace {

// Where this library lies: the parts lie beside it, whether it is the one
// that ships, the one installed or a test's twin.
std::string OwnDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Symbol), &info) == 0 || info.dli_fname == nullptr) return ".";
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::mutex loading;

}  // namespace

void* Symbol(const char* library, const char* symbol, const char*& error) {
  // Never unloaded: a part's code may be on the stack of a dialog, or its
  // state held by libcdio, when the process ends.
  std::lock_guard<std::mutex> lock(loading);
  void* handle = dlopen((OwnDirectory() + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    error = dlerror();
    return nullptr;
  }
  void* found = dlsym(handle, symbol);
  if (found == nullptr) error = dlerror();
  return found;
}

}  // namespace platform::parts
