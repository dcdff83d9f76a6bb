/*
 * Keeps the one current disc entry and gives the host C functions to read and edit it. A lookup
 * fills the record and sets entryFound; the getters then copy texts out, and the setters replace
 * fields in place. Title arrays go to the host as separate heap blocks, which must come back
 * through DBFreeTrackTitles. The setters and the title getter catch bad_alloc, so that it does not
 * cross the C interface.
 */
#include "driver/disc_record.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "driver/vcddb.h"
#include "settings/log.h"

namespace vcddb {

DiscEntry DiscRecord;
int entryFound = 0;

void AppendText(Text& field, std::string_view text) {
  if (field) field->append(text);
  else field.emplace(text);
}

// Leaves entryFound as it is; trackCount drops to 0, so no title can be stored until a lookup
// sizes the record again.
void EmptyRecord() { DiscRecord = DiscEntry{}; }

namespace {

// Rewrites the caller's own key, which must therefore be writable.
void UpperCase(char* key) {
  for (; *key != '\0'; ++key)
    if (*key >= 'a' && *key <= 'z') *key = static_cast<char>(*key - 'a' + 'A');
}

// The result counts the NUL: "Jazz" returns 5.
int32_t CopyOut(const std::string& text, char* buffer) {
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int32_t>(text.size() + 1);
}

// blockSize must be at least text.size() + 1 to leave room for the NUL.
char* NewText(std::string_view text, std::size_t blockSize) {
  char* block = new char[blockSize];
  text.copy(block, text.size());
  block[text.size()] = '\0';
  return block;
}

}  // namespace

}  // namespace vcddb

using namespace vcddb;

// The host's buffer carries no size: the interface requires it to hold the
// field's text, and that is how it is copied.
extern "C" int32_t DBGetInfo(int32_t, char* key, char* buffer) {
  if (key == nullptr || buffer == nullptr) return 0;
  UpperCase(key);
  const DiscEntry& r = DiscRecord;
  if (std::strcmp(key, "ARTIST") == 0 && r.artist) return CopyOut(*r.artist, buffer);
  if (std::strcmp(key, "TITLE") == 0 && r.title) return CopyOut(*r.title, buffer);
  if (std::strcmp(key, "CATEGORY") == 0 && r.category[0] != '\0')
    return CopyOut(r.category, buffer);
  if (std::strcmp(key, "ORDER") == 0 && r.playOrder) return CopyOut(*r.playOrder, buffer);
  if (std::strcmp(key, "NUMPLAY") == 0 && r.playOrder) {
    // Blanks are counted, not numbers: two blanks between two numbers give 3.
    int blanks = 0;
    for (char c : *r.playOrder) blanks += c == ' ';
    return std::sprintf(buffer, "%d", 1 + blanks);
  }
  // An unknown key or absent field gives an empty text, and the result is only how the key sorts
  // against NUMPLAY: an absent ARTIST returns -1, an absent TITLE 1.
  buffer[0] = '\0';
  int order = std::strcmp(key, "NUMPLAY");
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

extern "C" int32_t DBSetInfo(const char* discId, char* key, const char* value) {
  if (key == nullptr) return 1;
  UpperCase(key);
  try {
    std::string_view id = discId != nullptr ? discId : "";
    DiscEntry& r = DiscRecord;
    // An ID already found in the text keeps the whole list; otherwise the new ID replaces it.
    if (!r.discIds || r.discIds->find(id) == std::string::npos) r.discIds.emplace(id);
    std::string_view v = value != nullptr ? value : "";
    if (std::strcmp(key, "ARTIST") == 0) r.artist.emplace(v);
    else if (std::strcmp(key, "TITLE") == 0) r.title.emplace(v);
    // A category longer than its slot keeps its first 31 characters.
    else if (std::strcmp(key, "CATEGORY") == 0) CopyToSlot(r.category, v);
    else if (std::strcmp(key, "ORDER") == 0) r.playOrder.emplace(v);
  } catch (const std::bad_alloc&) {
    WriteLog("DBSetInfo(): out of memory");
  }
  return 1;
}

extern "C" char** DBGetTrackTitles(int32_t, int32_t count) {
  std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  char** titles = new (std::nothrow) char*[n];
  if (titles == nullptr) return nullptr;
  std::size_t made = 0;
  try {
    // made counts finished titles only, so the handler below frees exactly those.
    for (; made < n; ++made) {
      if (entryFound == 1) {
        const DiscEntry& r = DiscRecord;
        // A track without a title yields an empty string, not a null pointer.
        bool present = made < static_cast<std::size_t>(r.trackCount) && made < r.trackTitles.size() &&
                       r.trackTitles[made];
        std::string_view text = present ? std::string_view(*r.trackTitles[made]) : std::string_view();
        titles[made] = NewText(text, text.size() + 1);
      } else {
        char name[64];
        int length = std::snprintf(name, sizeof name, "Track %zu", made + 1);
        titles[made] = NewText(std::string_view(name, static_cast<std::size_t>(length)), 64);
      }
    }
  } catch (const std::bad_alloc&) {
    WriteLog("DBGetTrackTitles(): out of memory");
    for (std::size_t i = 0; i < made; ++i) delete[] titles[i];
    delete[] titles;
    return nullptr;
  }
  return titles;
}

extern "C" int32_t DBSetTrackTitles(int32_t, char** titles, int32_t count) {
  DiscEntry& r = DiscRecord;
  try {
    // Sized by the record, not by count: with 10 tracks and a count of 8, the last two titles
    // become absent.
    std::vector<Text> fresh(static_cast<std::size_t>(r.trackCount > 0 ? r.trackCount : 0));
    for (int32_t i = 0; i < r.trackCount && i < count && titles != nullptr; ++i)
      if (titles[i] != nullptr) fresh[static_cast<std::size_t>(i)].emplace(titles[i]);
    r.trackTitles = std::move(fresh);
  } catch (const std::bad_alloc&) {
    // The old titles stay: nothing is lost when the new copy cannot be made.
    WriteLog("DBSetTrackTitles(): out of memory");
  }
  return r.trackCount;
}

extern "C" void DBFreeTrackTitles(char** titles, int32_t count) {
  if (titles == nullptr) return;
  // count must be the one given to DBGetTrackTitles, as the array does not store its length.
  for (int32_t i = 0; i < count; ++i) delete[] titles[i];
  delete[] titles;
}
