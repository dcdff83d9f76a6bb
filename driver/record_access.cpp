#include "driver/record_access.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "core/text_charset.h"
#include "settings/log.h"

namespace vcddb {

namespace {

void UpperCase(char* key) {
  for (; *key != '\0'; ++key)
    if (*key >= 'a' && *key <= 'z') *key = static_cast<char>(*key - 'a' + 'A');
}

std::int32_t CopyOut(std::string_view text, char* buffer) {
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<std::int32_t>(text.size() + 1);
}

std::unique_ptr<char[]> NewText(std::string_view text, std::size_t blockSize) {
  std::unique_ptr<char[]> block(new char[blockSize]);
  text.copy(block.get(), text.size());
  block[text.size()] = '\0';
  return block;
}

// The field set by the host. A field that the record held cut is whole
// again once it is set to anything but its cut text: what the host set is
// saved as it is.
void SetField(Text& field, std::string_view value, CutField::Field which, std::size_t track = 0) {
  const std::string_view kept = value.substr(0, kMaxRecordText);
  if (!field || *field != kept) ForgetCut(which, track);
  SetText(field, value);
}

// Artist and title are the two parts of the disc title: a title cut in its
// title part is whole again once the title is set, one cut before the
// parts were told apart once both are.
void SetTitlePart(Text& field, std::string_view value, unsigned part) {
  const std::string_view kept = value.substr(0, kMaxRecordText);
  CutField* cut = FindCut(CutField::Field::DiscTitle);
  if (cut != nullptr && (!field || *field != kept)) {
    cut->parts &= ~part;
    if (cut->parts == 0) ForgetCut(CutField::Field::DiscTitle);
  }
  SetText(field, value);
}

// The outcome keys: what the last export that did work came to. Lists are
// one item a line. None of them outgrows kMaxRecordText: a reason is held to
// kMaxReasonLength, and a server's list to kMaxShownCandidates entries of
// fixed slots.
bool OutcomeField(const char* key, std::string& text) {
  const CallOutcome& o = LastOutcome;
  auto number = [](int n) { return n > 0 ? std::to_string(n) : std::string(); };
  if (std::strcmp(key, "OUTCOME") == 0) {
    text = WordText(o.word);
  } else if (std::strcmp(key, "OUTCOMEREASON") == 0) {
    text = o.reason;
  } else if (std::strcmp(key, "OUTCOMEFILES") == 0) {
    for (const FileChange& f : o.files) text += (f.removed ? "removed " : "written ") + f.path + "\n";
  } else if (std::strcmp(key, "OUTCOMECODE") == 0) {
    text = o.serverCode;
  } else if (std::strcmp(key, "OUTCOMETEXT") == 0) {
    text = o.serverText;
  } else if (std::strcmp(key, "OUTCOMEMATCH") == 0) {
    text = o.offeredCount == 0 ? "" : o.inexact ? "inexact" : "exact";
  } else if (std::strcmp(key, "OUTCOMEOFFERED") == 0) {
    text = number(o.offeredCount);
  } else if (std::strcmp(key, "OUTCOMECANDIDATES") == 0) {
    for (const OfferedEntry& e : o.offered) text += e.category + " " + e.discId + " " + e.title + "\n";
  } else if (std::strcmp(key, "OUTCOMECHOSEN") == 0) {
    text = number(o.chosen);
  } else if (std::strcmp(key, "OUTCOMESTORED") == 0) {
    text = WordText(o.stored);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The host's buffer carries no size: the interface requires it to hold the
// field's text, and every record text is held to kMaxRecordText.
std::int32_t GetInfo(char* key, char* buffer) {
  UpperCase(key);
  const DiscEntry& r = DiscRecord;
  if (std::strcmp(key, "ARTIST") == 0 && r.artist) return CopyOut(*r.artist, buffer);
  if (std::strcmp(key, "TITLE") == 0 && r.title) return CopyOut(*r.title, buffer);
  if (std::strcmp(key, "CATEGORY") == 0 && r.category[0] != '\0') return CopyOut(r.category, buffer);
  if (std::strcmp(key, "ORDER") == 0 && r.playOrder) return CopyOut(*r.playOrder, buffer);
  // Not fields of the entry: what the host must know to hand over typed
  // text in the entry's own encoding. CHARSET marks an entry read as UTF-8
  // (its bytes cannot tell while they are ASCII); TEXTCHARSET names the set
  // of all of its texts, the extended data too, which the host cannot read.
  if (std::strcmp(key, "CHARSET") == 0 && r.utf8) return CopyOut("UTF-8", buffer);
  if (std::strcmp(key, "TEXTCHARSET") == 0) return CopyOut(RecordCharset(), buffer);
  // Nor is the outcome: the exports' results cannot tell a miss from a
  // failure; these keys say what happened, and why.
  if (std::string text; OutcomeField(key, text)) return CopyOut(text, buffer);
  if (std::strcmp(key, "NUMPLAY") == 0 && r.playOrder) {
    // Blanks are counted, not numbers: two blanks between two numbers give 3.
    int blanks = 0;
    for (char c : *r.playOrder) blanks += c == ' ';
    return std::sprintf(buffer, "%d", 1 + blanks);
  }
  buffer[0] = '\0';
  int order = std::strcmp(key, "NUMPLAY");
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void SetInfo(const char* discId, char* key, const char* value) {
  UpperCase(key);
  std::string_view id = discId != nullptr ? discId : "";
  DiscEntry& r = DiscRecord;
  if (!r.discIds || r.discIds->find(id) == std::string::npos) SetField(r.discIds, id, CutField::Field::DiscIds);
  std::string_view v = value != nullptr ? value : "";
  if (std::strcmp(key, "ARTIST") == 0) SetTitlePart(r.artist, v, kArtistPart);
  else if (std::strcmp(key, "TITLE") == 0) SetTitlePart(r.title, v, kTitlePart);
  // A category longer than its slot keeps its first 31 characters.
  else if (std::strcmp(key, "CATEGORY") == 0) CopyToSlot(r.category, v);
  else if (std::strcmp(key, "ORDER") == 0) SetField(r.playOrder, v, CutField::Field::PlayOrder);
}

char** GetTrackTitles(std::int32_t count) {
  if (count > kMaxTitleCount) {
    // With overcommit a huge array would be handed out and the process
    // killed when it is touched; no disc has that many tracks.
    WriteLog("DBGetTrackTitles(): %d titles asked for, a disc has at most %d", count, kMaxTitleCount);
    return nullptr;
  }
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  // Built up under owners, so that running out of memory midway frees what
  // was made; only a complete array is handed over.
  std::vector<std::unique_ptr<char[]>> texts;
  texts.reserve(n);
  const DiscEntry& r = DiscRecord;
  for (std::size_t i = 0; i < n; ++i) {
    if (entryFound == 1) {
      bool present = i < static_cast<std::size_t>(r.trackCount) && i < r.trackTitles.size() && r.trackTitles[i];
      std::string_view text = present ? std::string_view(*r.trackTitles[i]) : std::string_view();
      texts.push_back(NewText(text, text.size() + 1));
    } else {
      char name[64];
      int length = std::snprintf(name, sizeof name, "Track %zu", i + 1);
      texts.push_back(NewText(std::string_view(name, static_cast<std::size_t>(length)), 64));
    }
  }
  std::unique_ptr<char*[]> titles(new char*[n]);
  for (std::size_t i = 0; i < n; ++i) titles[i] = texts[i].release();
  return titles.release();
}

std::int32_t SetTrackTitles(char** titles, std::int32_t count) {
  DiscEntry& r = DiscRecord;
  // The new titles are made in full before the old ones go: running out of
  // memory midway leaves the old ones in place.
  std::vector<Text> fresh(static_cast<std::size_t>(r.trackCount > 0 ? r.trackCount : 0));
  for (std::int32_t i = 0; i < r.trackCount && i < count && titles != nullptr; ++i)
    if (titles[i] != nullptr) SetText(fresh[static_cast<std::size_t>(i)], titles[i]);
  // A title handed back as the record held it, cut, is still cut.
  for (std::size_t i = 0; i < fresh.size(); ++i)
    if (!DiscRecord.cuts.empty() && (i >= r.trackTitles.size() || r.trackTitles[i] != fresh[i]))
      ForgetCut(CutField::Field::TrackTitle, i);
  r.trackTitles = std::move(fresh);
  return r.trackCount;
}

void FreeTrackTitles(char** titles, std::int32_t count) {
  if (titles == nullptr) return;
  // No array of ours has more slots than that.
  if (count > kMaxTitleCount) count = kMaxTitleCount;
  for (std::int32_t i = 0; i < count; ++i) delete[] titles[i];
  delete[] titles;
}

}  // namespace vcddb
