// The archive reader as a part of its own beside the host
// (libvantrel-archive.so): libarchive brings libxml2, ICU and the system's
// C++ library with it, which no other step needs, so they are loaded at the
// first archive an import reads and not at every start.
#include "import/import_source.h"

// The one name the host looks for. The part is built with its own symbols
// hidden, so its OpenArchiveSource is its own and never the host's door.
extern "C" __attribute__((visibility("default"))) vcddb::ImportSource* vantrel_open_archive_source(
    const std::string& path, std::string& error) {
  return vcddb::OpenArchiveSource(path, error).release();
}
