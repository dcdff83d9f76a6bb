// vantrel import: dump archives, unpacked dumps and databases of either
// layout into the database that Path and Type name, under the rules of a
// lookup and a save. The host's import step calls it; the driver's exports
// know nothing of it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vcddb {

struct ImportCounts {
  std::uint64_t entries = 0;   // files (or range-file entries) taken as entries
  std::uint64_t added = 0;     // of them, for a disc the database did not hold
  std::uint64_t replaced = 0;  // in place of a stored entry of a lower revision
  std::uint64_t kept = 0;      // not stored: the database's own has an equal or higher revision
  std::uint64_t rejected = 0;  // files and entries that a lookup would not take
  std::uint64_t files = 0;     // database files written
};

struct ImportReport {
  bool done = false;     // every source read to its end and everything written
  std::string failure;   // why not
  ImportCounts counts;
  std::string database;  // Path
  std::string rejectedList;  // the list of what was rejected and why; empty when nothing was
};

// Told how the work goes, from the thread that does it; called often (for
// every file), so it decides itself how often to show anything.
class ImportProgress {
 public:
  virtual ~ImportProgress() = default;
  // Reading source: entries taken so far, bytes of the source read and its
  // size (0 when unknown).
  virtual void Reading(const std::string& source, std::uint64_t entries, std::uint64_t read, std::uint64_t total) = 0;
  // Writing the range files of a category's directory: done of files.
  virtual void Writing(const std::string& directory, std::uint64_t done, std::uint64_t files) = 0;
};

// The name of the list of rejected files, in Path.
inline constexpr const char* kRejectedListName = "import-rejected.txt";

// Imports every source in turn into the database of DriverSettings (Path
// and Type, the directory made when missing). A disc ID in two categories
// is two discs; an entry replaces the stored one only with a higher
// revision; an entry filed under several disc IDs is stored once per
// database file that one of them leads to.
ImportReport ImportSources(const std::vector<std::string>& sources, ImportProgress* progress);

}  // namespace vcddb
