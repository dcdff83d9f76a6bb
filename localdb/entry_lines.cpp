#include "localdb/entry_lines.h"

#include <cstring>

#include "core/disc_record.h"  // kMaxRecordText

namespace vcddb {

std::string_view LineText::Of(std::string_view piece) {
  if (cut_) return {};
  const void* nul = std::memchr(piece.data(), '\0', piece.size());
  if (nul == nullptr) return piece;
  cut_ = true;
  return piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()));
}

void EntryMatcher::SetWanted(std::string_view wanted) {
  if (wanted == wanted_) return;
  wanted_.assign(wanted);
  // The list so far is searched again only from the next value on; a list
  // that held the old ID has matched already.
  tail_.clear();
}

void EntryMatcher::Reset() {
  NewEntry();
  previousDiscId_ = false;
  lineIsDiscId_ = false;
  listPiece_ = {};
}

void EntryMatcher::Release() {
  Reset();
  std::string().swap(wanted_);
  std::string().swap(tail_);
  std::string().swap(joined_);
}

void EntryMatcher::NewEntry() {
  header_ = false;
  data_ = false;
  run_ = false;
  matches_ = false;
  tail_.clear();
  listLength_ = 0;
}

bool EntryMatcher::AddToList(std::string_view value) {
  // The reader is given the value whole, so that the record, which holds
  // the same first kMaxRecordText characters, knows when it holds the list
  // cut; only those are searched.
  listPiece_ = value;
  std::size_t room = listLength_ < kMaxRecordText ? kMaxRecordText - listLength_ : 0;
  value = value.substr(0, room);
  listLength_ += value.size();
  // An empty wanted ID (no table of contents read) would be found in any list.
  if (matches_ || wanted_.empty() || value.empty()) return false;
  joined_.assign(tail_);
  joined_.append(value);
  if (joined_.find(wanted_) != std::string::npos) {
    matches_ = true;
    return true;
  }
  std::size_t keep = wanted_.size() - 1;
  tail_.assign(joined_, joined_.size() > keep ? joined_.size() - keep : 0);
  return false;
}

bool EntryMatcher::More(std::string_view piece) {
  listPiece_ = {};
  if (!lineIsDiscId_) return false;
  return AddToList(text_.Of(piece));
}

}  // namespace vcddb
