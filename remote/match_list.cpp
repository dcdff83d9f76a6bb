/*
 * Turns the lines of a server's list into candidates and keeps them in a doubly linked list that
 * owns its nodes. TakeCandidate checks a line and has MakeCandidate cut it up; AppendMatch then
 * copies the result to the end. FirstMatch and NextMatch share the one cursor stored in the list,
 * so walks cannot be nested and an append during a walk moves it to the last node. The pointers
 * they return lead into the nodes and end with FreeMatchList.
 */
#include "remote/match_list.h"

#include <new>

#include "core/categories.h"
#include "core/fixed_text.h"
#include "localdb/local_lookup.h"
#include "remote/cddb_commands.h"
#include "toc/disc_toc.h"

namespace vcddb {

MatchList* matchList = nullptr;
MatchCandidate* selectedCandidate = nullptr;

namespace {

template <int N>
void CopyField(char (&slot)[N], std::string_view text) {
  std::size_t n = text.size() < static_cast<std::size_t>(N - 1) ? text.size() : static_cast<std::size_t>(N - 1);
  text.copy(slot, n);
  slot[n] = '\0';
}

// A plain substr throws when at lies past the end; a short line gives an empty view here.
std::string_view Sub(std::string_view text, std::size_t at, std::size_t length = std::string_view::npos) {
  return at < text.size() ? text.substr(at, length) : std::string_view{};
}

}  // namespace

MatchList* CreateMatchList() {
  MatchList* list = new (std::nothrow) MatchList{};
  return list;
}

bool AppendMatch(MatchList* list, const MatchCandidate& candidate) {
  MatchNode* node = new (std::nothrow) MatchNode{candidate, nullptr, list->last};
  if (node == nullptr) return false;
  if (list->last != nullptr)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
  list->cursor = node;
  ++list->count;
  return true;
}

MatchCandidate* FirstMatch(MatchList* list) {
  list->cursor = list->first;
  return list->cursor != nullptr ? &list->cursor->candidate : nullptr;
}

MatchCandidate* NextMatch(MatchList* list) {
  if (list->cursor != nullptr) list->cursor = list->cursor->next;
  return list->cursor != nullptr ? &list->cursor->candidate : nullptr;
}

void FreeMatchList(MatchList* list) {
  if (list == nullptr) return;
  while (MatchNode* node = list->first) {
    list->first = node->next;
    if (list->first != nullptr) list->first->prev = nullptr;
    --list->count;
    delete node;
  }
  delete list;
}

void MakeCandidate(std::string_view line, MatchCandidate& candidate) {
  std::size_t blank = line.find(' ');
  CopyField(candidate.category, line.substr(0, blank));
  if (blank == std::string_view::npos) {
    candidate.discId[0] = '\0';
    candidate.discTitle[0] = '\0';
    return;
  }
  CopyField(candidate.discId, Sub(line, blank + 1, kMatchDiscIdLength));
  // In "rock 1234abcd Title" the blank is at 4, so the ID starts at 5 and the title at 14.
  CopyField(candidate.discTitle, Sub(line, blank + kMatchTitleOffset));
}

bool TakeCandidate(std::string_view line, MatchCandidate& candidate) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const char* category = TableCategory(line.substr(0, blank));
  std::string_view id = Sub(line, blank + 1, kMatchDiscIdLength);
  // The place just behind the ID, 13 in "rock 1234abcd Title"; a ninth ID character there rejects
  // the line.
  std::size_t after = blank + 1 + kMatchDiscIdLength;
  if (category == nullptr || !IsDiscId(id) || (after < line.size() && line[after] != ' ')) return false;
  MakeCandidate(line, candidate);
  // Must follow MakeCandidate, which writes the line's own spelling into this slot.
  CopyToSlot(candidate.category, category);
  for (char* c = candidate.discId; *c != '\0'; ++c)
    if (*c >= 'A' && *c <= 'F') *c = static_cast<char>(*c - 'A' + 'a');
  return true;
}

}  // namespace vcddb
