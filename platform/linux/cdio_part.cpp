// Drives and images in the platform that ships: libcdio comes with the cdio
// part, loaded when the first drive or image is opened.
#include <string>

#include "platform/linux/cdio_disc.h"
#include "platform/linux/parts.h"

namespace platform {

bool ReadCdioDisc(const std::string& source, virtual_disc::Disc& disc, std::string& error) {
  using Read = bool (*)(const std::string&, virtual_disc::Disc&, std::string&);
  static std::string why;
  static const Read read = [] {
    const char* e = "";
    Read found = reinterpret_cast<Read>(parts::Symbol("libvantrel-cdio.so", "vantrel_read_cdio_disc", e));
    if (found == nullptr) why = e;
    return found;
  }();
  if (read == nullptr) {
    error = "drives and images cannot be read here: " + why;
    return false;
  }
  return read(source, disc, error);
}

}  // namespace platform
