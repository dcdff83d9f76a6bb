// The one current disc entry that the host reads and edits.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vcddb {

// A record text: absent, or an owned string (which may be empty).
using Text = std::optional<std::string>;

inline constexpr std::size_t kCategorySize = 32;      // 31 characters and the NUL
inline constexpr std::size_t kSubmittedViaSize = 80;  // 79 characters and the NUL

struct DiscEntry {
  Text artist;
  Text title;
  std::vector<Text> trackTitles;  // trackCount slots once a lookup has sized it
  Text playOrder;                 // track numbers separated by blanks
  Text discIds;                   // disc IDs separated by commas
  std::int32_t revision = 0;
  std::vector<Text> trackExtras;
  Text discExtra;
  std::int32_t trackCount = 0;
  char category[kCategorySize] = {};
  char submittedVia[kSubmittedViaSize] = {};
};

extern DiscEntry DiscRecord;
// 1 when the last lookup found an entry; set only by the lookup sequence.
extern int entryFound;

// An absent field becomes a copy of text; a present one has text appended.
void AppendText(Text& field, std::string_view text);

// Frees every text and array and zeroes the record.
void EmptyRecord();

// Copies text into a fixed slot, cut to fit, always terminated.
template <std::size_t N>
void CopyToSlot(char (&slot)[N], std::string_view text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(slot, n);
  slot[n] = '\0';
}

}  // namespace vcddb
