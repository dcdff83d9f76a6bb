// DBSave: the current record into the local database, in the layout that
// Type chooses.
#pragma once

namespace vcddb {

// Returns what DBSave returns: 1 when the entry replaced its old self in a
// range file; 0 when it was written anew (or added to a range file), -1 when
// that write failed at its end, 0 when nothing could be written; the box's
// answer when storing is switched off; the Type value for no layout.
int SaveEntry();

}  // namespace vcddb
