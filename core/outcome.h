// What the last export that did work came to, as the code that met the cause
// saw it. The exports' results cannot say it (0 is a miss and a failure
// alike, and a file written anew), so the driver keeps this record beside
// them and the host reads it through DBGetInfo's OUTCOME keys: nothing has
// to be guessed from the database's files or from the text of a box.
//
// One record for the module. The exports that do work (DBGetDiscID,
// DBInternetGet, DBSave, DBInternetSend, DBProperties) empty it first; the
// code that knows why a step ended sets it, and a later setting replaces an
// earlier one, so the cause nearest the end of the call is the one told.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vcddb {

// The words, as DBGetInfo's OUTCOME key gives them (WordText).
enum class OutcomeWord {
  None,         // "": nothing to tell (no export that does work has run)
  FoundLocal,   // "found-local": the entry came from the local database
  FoundRemote,  // "found-remote": the entry came from a server
  NoEntry,      // "no-entry": nowhere that was asked holds the disc
  TimedOut,     // "timed-out": the server did not answer in time
  Refused,      // "refused": the server refused, with its code and text
  ServerError,  // "server-error": the server's answer could not be used
  Cancelled,    // "cancelled": the user said No or Cancel
  Saved,        // "saved": the entry is in the database
  NotSaved,     // "not-saved": nothing was written
  Submitted,    // "submitted": the repository took the entry
  Unconfirmed,  // "unconfirmed": the entry went out, and no answer came
  Failed,       // "failed": anything else that went wrong
};

const char* WordText(OutcomeWord word);

// A file a save wrote, or one it took an old copy of the entry out of
// (removed: deleted, or in the Windows layout rewritten without it).
struct FileChange {
  bool removed = false;
  std::string path;
};

// One of the entries a server offered to choose from.
struct OfferedEntry {
  std::string category;
  std::string discId;
  std::string title;
};

struct CallOutcome {
  OutcomeWord word = OutcomeWord::None;
  // A sentence the user can act on: the cause, with the system's or the
  // server's own words. Empty when the word says it all.
  std::string reason;
  std::vector<FileChange> files;
  // The server's answer that ended the call: its code and what followed it.
  std::string serverCode;
  std::string serverText;
  // A remote lookup that chose among several entries: inexact or not, the
  // entries kept (the first kMaxShownCandidates), how many the server
  // offered, and the one taken, from 1 (0: none).
  bool inexact = false;
  std::vector<OfferedEntry> offered;
  int offeredCount = 0;
  int chosen = 0;
  // A remote hit stored at once (Options 16): what the store came to.
  OutcomeWord stored = OutcomeWord::None;
};

// Module-wide and never destroyed, like the disc record.
extern const CallOutcome& LastOutcome;

// Empties the record: done by each export that does work, as it starts.
void ResetOutcome();

// The one call that tells what happened: the word, the reason (cut at
// kMaxReasonLength) and the files written or removed. Replaces what an
// earlier call said, all but the candidates and the stored word.
void SetOutcome(OutcomeWord word, std::string_view reason, std::vector<FileChange> files = {});

// The server's answer line that decided the outcome ("500 Unknown ...", or
// an HTTP status line): its three-digit code, and the text after it.
void SetServerAnswer(std::string_view line);

// An entry the server offered, in the order offered; count is how many it
// offered in all (more than are kept, when it sent a long list).
void AddOfferedEntry(std::string_view category, std::string_view discId, std::string_view title);
void SetOfferedChoice(bool inexact, int count, int chosen);

// For a remote hit stored at once: the store's outcome becomes the stored
// word, its reason follows the lookup's, its files are the lookup's files.
void MergeStoreOutcome(const CallOutcome& lookup);

// The record as it stands, to keep across a call that sets its own.
CallOutcome CopyOutcome();

inline constexpr std::size_t kMaxReasonLength = 4096;

}  // namespace vcddb
