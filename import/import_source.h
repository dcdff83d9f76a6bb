// Where an import reads from: a dump archive, or a directory in either
// layout (a dump unpacked, or another database). Each gives its files one
// after another, with their paths below the top; the import judges them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace vcddb {

// The largest file taken as an entry or a range file; a larger one is
// rejected unread (public entries are a few kilobytes).
inline constexpr std::uint64_t kMaxSourceFile = 64ull * 1024 * 1024;

struct SourceFile {
  std::string path;   // below the source's top, "/" between the names: "rock/0d012c02"
  std::string bytes;  // the file's content (empty when tooLarge)
  bool tooLarge = false;
  std::uint64_t size = 0;
  // For a range file of a database directory: the first bytes of disc IDs
  // whose lookup reads this file (the directory's first file whose range
  // holds them); a file of an archive is taken for its whole range.
  bool readFor[256];
};

class ImportSource {
 public:
  virtual ~ImportSource() = default;
  // The next file; false at the end, or when reading failed (error() then
  // says why).
  virtual bool Next(SourceFile& file) = 0;
  virtual const std::string& error() const = 0;
  // How far the reading stands and how far it goes, in bytes of the source
  // as it is stored (the compressed archive); total 0 when unknown.
  virtual std::uint64_t bytesRead() const = 0;
  virtual std::uint64_t bytesTotal() const = 0;
};

// A .tar, .tar.gz, .tar.bz2 or .tar.xz archive. nullptr, with why in error,
// when it cannot be opened, or where this build reads no archives.
std::unique_ptr<ImportSource> OpenArchiveSource(const std::string& path, std::string& error);

// A directory of category directories: each category's files, the top's own
// files, and directories in categories (which are no entries).
std::unique_ptr<ImportSource> OpenDirectorySource(const std::string& path, std::string& error);

}  // namespace vcddb
