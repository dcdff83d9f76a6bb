// DBSave: the current record into the local database, in the layout that
// Type chooses.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

namespace vcddb {

// Returns what DBSave returns: 1 when the entry replaced its old self in a
// range file; 0 when it was written anew (or added to a range file); -1 when
// the save failed, whatever the step, the reason logged with the system's own
// words (the database is then as it was, but for a move whose second step
// failed, or a last sync that failed after the rename); the box's answer when
// storing is switched off; the Type value for no layout.
//
// The category must be one of the table's, in any case, and is stored under
// the table's spelling. An entry that the lookup read from another category
// of the same database is moved: stored in the new one, then taken out of the
// old one.
int SaveEntry();

// Writing many files of one directory of the database at once, as the
// import does, under the rules of a save.

// A file to be written whole: its path (in the directory) and its bytes.
struct StoreFile {
  std::string path;
  std::string text;
};

// A directory of the database held for writing as a save holds it, until
// the object goes: made when missing, locked, and tidied of what saves that
// died left in it.
class HeldDirectory {
 public:
  HeldDirectory();
  ~HeldDirectory();
  HeldDirectory(const HeldDirectory&) = delete;
  HeldDirectory& operator=(const HeldDirectory&) = delete;

  // directoryPath ends with the separator. listed: the directory is listed
  // (entries()), as a Windows-layout directory must be to find its range
  // files; a Unix-layout directory of a million discs' files is not. False,
  // logged, with why in failure, when it cannot be held.
  bool Hold(const std::string& directoryPath, bool listed, std::string& failure);
  const std::vector<platform::DirEntry>& entries() const;

  // Replaces each file with its text: each goes to a temporary file beside
  // it, all are synced, then each is renamed over its file and the
  // directory synced once. Each file is afterwards its old self or its
  // whole new text, whatever stops the work. False at the first failure,
  // logged, and why in failure: the files renamed before it are in place
  // (synced but for the directory), the others as they were, and no
  // temporary file is left.
  bool ReplaceFiles(const std::vector<StoreFile>& files, std::string& failure);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vcddb
