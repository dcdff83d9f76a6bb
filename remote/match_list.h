// The inexact matches of a CDDB query: one candidate per line of a 211 list,
// kept in the order received.
#pragma once
#include <string_view>

namespace vcddb {

inline constexpr int kMatchCategorySize = 32;   // 31 characters and the NUL
inline constexpr int kMatchDiscIdSize = 10;     // 8 characters and the NUL; one spare
inline constexpr int kMatchTitleSize = 256;     // 255 characters and the NUL
inline constexpr int kMatchDiscIdLength = 8;
inline constexpr int kMatchTitleOffset = 10;    // from the first blank: the blank, 8, one separator

struct MatchCandidate {
  char category[kMatchCategorySize];
  char discId[kMatchDiscIdSize];
  char discTitle[kMatchTitleSize];
};

struct MatchNode {
  MatchCandidate candidate;  // owned by the node
  MatchNode* next;
  MatchNode* prev;
};

struct MatchList {
  MatchNode* first;
  MatchNode* last;
  MatchNode* cursor;  // the node of the current walk, or of the last append
  int count;
  int dropped;  // sound candidates read past kMaxShownCandidates and not kept
};

// The most candidates a list keeps and the chooser shows. A server's list is
// a handful of lines; one that sends more is read to its end, so the dialogue
// stays in step, but only the first ones are kept, and the dialog says how
// many there were.
inline constexpr int kMaxShownCandidates = 100;

// The list of the 211 answer being handled, and the chooser's result, a
// candidate of that list or none. Both exist only while one query handles a
// 211 answer.
extern MatchList* matchList;
extern MatchCandidate* selectedCandidate;

// An empty list; freed with FreeMatchList. nullptr when memory runs out.
MatchList* CreateMatchList();
// A copy of candidate at the end of the list; the cursor moves to it. Returns
// false (the list unchanged) when memory runs out.
bool AppendMatch(MatchList* list, const MatchCandidate& candidate);
// Moves the cursor to the first node: its candidate, or nullptr when empty.
MatchCandidate* FirstMatch(MatchList* list);
// Moves the cursor on: the next candidate, or nullptr past the end.
MatchCandidate* NextMatch(MatchList* list);
// Frees every node, its candidate, and the list.
void FreeMatchList(MatchList* list);

// A candidate from a list line without its line end: the category before the
// first blank, the 8 characters after it as the disc ID, and from the tenth
// character after the blank on the title, each cut to its slot. Whatever sits
// at those positions is taken as it is. A line without a blank is all
// category; a field the line ends before is empty. Nothing past the line is
// read.
void MakeCandidate(std::string_view line, MatchCandidate& candidate);

// The candidate of a list line whose words can go into the read command and
// the record: the category one of CategoryTable (taken in the table's
// spelling), the disc ID eight hexadecimal digits (taken in lower case) with
// a blank or the line's end behind them. False for any other line, which the
// list then skips.
bool TakeCandidate(std::string_view line, MatchCandidate& candidate);

}  // namespace vcddb
