#include "localdb/entry_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/disc_record.h"
#include "localdb/block_reader.h"
#include "settings/log.h"
#include "toc/disc_toc.h"

namespace vcddb {

int entryMatched = 0;

namespace {

// The line before was a "DISCID=" line: a further "DISCID=" line continues the
// same list instead of starting another entry's.
bool previousWasDiscId = false;

// The first line feed among the n bytes at p. Entry lines are short (most
// under 40 characters), and for them testing eight bytes at a time in place is
// several times cheaper than a call of memchr per line: sixteen bytes at a
// time where the processor has SSE2, eight bytes in a word elsewhere.
inline const char* FindLineFeed(const char* p, std::size_t n) {
  constexpr std::uint64_t kOnes7 = 0x7f7f7f7f7f7f7f7full;
  constexpr std::uint64_t kLineFeeds = 0x0a0a0a0a0a0a0a0aull;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  for (; i + 16 <= n; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeeds)));
    if (mask != 0) return p + i + std::countr_zero(mask);
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      std::uint64_t t = word ^ kLineFeeds;  // a line feed becomes a zero byte
      // The high bit of each byte that is zero, exactly (no borrow between bytes).
      std::uint64_t zero = ~(((t & kOnes7) + kOnes7) | t | kOnes7);
      if (zero != 0) return p + i + (std::countr_zero(zero) >> 3);
    }
  }
  for (; i < n; ++i)
    if (p[i] == '\n') return p + i;
  return nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The value as a C string would hold it: a file may hold NUL bytes, and what
// follows one was never part of the line's text.
std::string_view AsCString(std::string_view text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  return nul == nullptr ? text : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
}

void AppendTrackField(std::vector<Text>& slots, std::string_view rest) {
  std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return;
  int index = LeadingInteger(rest.substr(0, eq));
  if (index < 0 || index >= DiscRecord.trackCount || static_cast<std::size_t>(index) >= slots.size()) return;
  AppendText(slots[static_cast<std::size_t>(index)], rest.substr(eq + 1));
}

// Appends one "DISCID=" value and tells whether the list now holds the wanted
// disc ID. Only the part that the new value can have completed is searched, so
// a long list costs no more than its length.
bool AppendDiscIds(std::string_view value) {
  std::string_view wanted(DiscToc.discId);
  std::size_t before = DiscRecord.discIds ? DiscRecord.discIds->size() : 0;
  AppendText(DiscRecord.discIds, value);
  // An empty wanted ID (no table of contents read) would be found in any list.
  if (wanted.empty()) return false;
  std::size_t from = before >= wanted.size() ? before - wanted.size() + 1 : 0;
  return DiscRecord.discIds->find(wanted, from) != std::string::npos;
}

int ParsePiece(std::string_view line, const char* categoryName, bool continuesLine) {
  const bool wasDiscId = previousWasDiscId;
  // The later pieces of one long "DISCID=" line do not break its list.
  previousWasDiscId = continuesLine && wasDiscId;
  if (line.empty()) return 0;
  const char first = line.front();
  // Before the match only comment lines and "DISCID=" lines count; this test
  // keeps the scan of a large range file close to the speed of reading it.
  if (entryMatched == 0 && first != '#' && first != 'D') return 0;
  DiscEntry& r = DiscRecord;

  if (first == '#') {
    if (StartsWith(line, "# xmcd")) {
      if (entryMatched != 0) return 1;  // the next entry begins
      WriteLog("Found new entry in file");
      r.discIds.reset();
      return 0;
    }
    if (StartsWith(line, "#FILENAME=")) return entryMatched != 0 ? 1 : 0;
    if (StartsWith(line, "# Revision: ")) {
      r.revision = LeadingInteger(AsCString(line.substr(12)));
      return 0;
    }
    if (StartsWith(line, "# Submitted via: ")) {
      CopyToSlot(r.submittedVia, AsCString(line.substr(17)));  // cut to 79 characters
      return 0;
    }
    return 0;
  }

  if (StartsWith(line, "DISCID=")) {
    std::string_view value = AsCString(line.substr(7));
    if (entryMatched != 0 && !wasDiscId) return 1;  // another entry's list
    std::string text(value);
    WriteLog("Found new discid: %s", text.c_str());
    previousWasDiscId = true;
    if (entryMatched != 0) {
      AppendText(r.discIds, value);
      return 0;
    }
    if (AppendDiscIds(value)) {
      entryMatched = 1;
      CopyToSlot(r.category, categoryName);  // cut to 31 characters
    }
    return 0;
  }

  if (entryMatched == 0) return 0;
  if (StartsWith(line, "DTITLE=")) {
    AppendText(r.artist, AsCString(line.substr(7)));
  } else if (StartsWith(line, "EXTD=")) {
    AppendText(r.discExtra, AsCString(line.substr(5)));
  } else if (StartsWith(line, "PLAYORDER=")) {
    AppendText(r.playOrder, AsCString(line.substr(10)));
  } else if (StartsWith(line, "TTITLE")) {
    AppendTrackField(r.trackTitles, AsCString(line.substr(6)));
  } else if (StartsWith(line, "EXTT")) {
    AppendTrackField(r.trackExtras, AsCString(line.substr(4)));
  }
  return 0;
}

}  // namespace

int LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

int ParseEntryLine(char* line, const char* categoryName) {
  return ParsePiece(std::string_view(line), categoryName, false);
}

int ReadEntryFile(platform::File& file, const char* categoryName) {
  entryMatched = 0;
  previousWasDiscId = false;
  BlockReader in(file);
  bool atLineStart = true;
  // The pieces are those that a 2,048-byte fgets buffer in text mode gives:
  // kEntryPieceLength characters at most, a CR LF counting as one line feed.
  constexpr std::size_t kBuffer = kEntryPieceLength + 1;
  while (true) {
    std::size_t available = in.Ensure(kBuffer);
    if (available == 0) break;
    const char* p = in.data();
    const char* found = FindLineFeed(p, available < kBuffer ? available : kBuffer);
    std::size_t length;
    std::size_t consumed;
    bool endsLine = false;
    if (found != nullptr) {
      std::size_t lf = static_cast<std::size_t>(found - p);
      std::size_t text = lf > 0 && p[lf - 1] == '\r' ? lf - 1 : lf;
      if (text < kEntryPieceLength) {
        length = text;
        consumed = lf + 1;
        endsLine = true;
      } else {
        length = consumed = kEntryPieceLength;
      }
    } else if (available >= kBuffer) {
      length = consumed = kEntryPieceLength;
    } else {
      length = consumed = available;  // the last line has no line feed
    }
    if (ParsePiece(std::string_view(p, length), categoryName, !atLineStart) == 1) return 1;
    in.Advance(consumed);
    atLineStart = endsLine;
  }
  // A read error ends the file as its end does.
  if (entryMatched != 0) return 1;
  DiscRecord.discIds.reset();
  return 0;
}

}  // namespace vcddb
