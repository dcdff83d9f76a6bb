// Where no archive library is built in (Windows): a dump is imported from
// the directory that an archiver unpacked it into.
#include "import/import_source.h"

namespace vcddb {

std::unique_ptr<ImportSource> OpenArchiveSource(const std::string& path, std::string& error) {
  error = path + " is not a directory, and this build reads no archives: unpack the dump first (tar -xf, or any "
                 "archiver) and import the directory it makes";
  return nullptr;
}

}  // namespace vcddb
