// The host's view of the disc record: one field at a time, copied in and out.
#pragma once
#include <cstdint>

namespace vcddb {

// Upper-cases key in place and copies the field it names into buffer (which
// must hold it: a record text is at most kMaxRecordText characters). Returns
// length + 1, the characters written for NUMPLAY, or -1, 0 or 1 (the key's
// order against "NUMPLAY") with the empty text for a key outside the table
// or an empty field. CHARSET is "UTF-8" for an entry read as UTF-8 (from a
// server at protocol level 6), and empty otherwise: the bytes then tell.
// TEXTCHARSET names the character set of all the entry's texts. The keys
// beginning with OUTCOME give the outcome record (core/outcome.h) of the last
// export that did work: OUTCOME (the word), OUTCOMEREASON, OUTCOMEFILES
// ("written PATH" or "removed PATH" lines), OUTCOMECODE and OUTCOMETEXT (the
// server's answer), OUTCOMEMATCH ("exact" or "inexact" when the server offered
// a choice), OUTCOMEOFFERED (how many it offered), OUTCOMECANDIDATES
// ("category discid title" lines), OUTCOMECHOSEN (the one taken, from 1) and
// OUTCOMESTORED (the word of the store of a remote hit, Options 16); each
// returns length + 1, also when empty.
std::int32_t GetInfo(char* key, char* buffer);

// Upper-cases key in place; the record's disc ID list becomes discId unless
// it holds it; then stores value under ARTIST, TITLE, CATEGORY or ORDER.
void SetInfo(const char* discId, char* key, const char* value);

// The largest title array the host can ask for: a disc has 99 tracks at most.
inline constexpr std::int32_t kMaxTitleCount = 99;

// A new array of count texts: the record's titles after a found entry, else
// "Track 1", "Track 2", ... nullptr when count is above kMaxTitleCount.
char** GetTrackTitles(std::int32_t count);
// Replaces the record's titles by copies of the host's; returns trackCount.
std::int32_t SetTrackTitles(char** titles, std::int32_t count);
// Gives back an array from GetTrackTitles.
void FreeTrackTitles(char** titles, std::int32_t count);

}  // namespace vcddb
