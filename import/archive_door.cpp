// The host's way to the archive reader: the part beside the host program,
// loaded at the first archive (archive_part.cpp says why), and kept until
// the process ends, since the sources it made run its code.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "import/import_source.h"

namespace vcddb {

namespace {

constexpr const char* kPart = "libvantrel-archive.so";

// Beside the host program, as the driver is: in the build tree and where it
// is installed alike.
std::string PartPath() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return kPart;
  const std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.find_last_of('/') + 1) + kPart;
}

}  // namespace

std::unique_ptr<ImportSource> OpenArchiveSource(const std::string& path, std::string& error) {
  using Open = ImportSource* (*)(const std::string&, std::string&);
  static std::string why;
  static const Open open = [] {
    const std::string part = PartPath();
    void* handle = dlopen(part.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    const char* text = handle == nullptr ? dlerror() : nullptr;
    void* found = handle == nullptr ? nullptr : dlsym(handle, "vantrel_open_archive_source");
    if (handle != nullptr && found == nullptr) text = dlerror();
    if (found == nullptr) why = text != nullptr ? text : part + " cannot be loaded";
    return reinterpret_cast<Open>(found);
  }();
  if (open == nullptr) {
    error = "archives cannot be read here: " + why +
            "; unpack the dump first (tar -xf) and import the directory it makes";
    return nullptr;
  }
  return std::unique_ptr<ImportSource>(open(path, error));
}

}  // namespace vcddb
