// DBSave: the current record into the local database, in the layout that
// Type chooses.
#pragma once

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

}  // namespace vcddb
