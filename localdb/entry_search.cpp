#include "localdb/entry_search.h"

// The wide forms are built for their instruction sets function by function
// and chosen at run time by the processor's features, on every platform: the
// 32-bit Windows module runs on processors without SSE2 too.
#if (defined(__i386__) || defined(__x86_64__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VCDDB_SEARCH_X86 1
#endif

#include <bit>
#include <cstring>

#include "platform/processor.h"

namespace vcddb {

namespace {

bool PreviousLineIsDiscId(const char* data, std::size_t lineFeed) {
  std::size_t start = lineFeed;
  while (start > 0 && data[start - 1] != '\n') --start;
  return lineFeed - start >= 7 && std::memcmp(data + start, "DISCID=", 7) == 0;
}

// What the search is after, and the bytes each position is first tested on:
// the ID's first and last, and a line feed with the "C" of "DISCID=" or the
// "L" of "#FILENAME=" four bytes on.
struct Search {
  const char* data;
  std::size_t limit;
  std::size_t size;
  std::string_view wanted;
  Restarts& restarts;
  char first;
  char last;
  std::size_t lastAt;
  std::size_t reach;  // the farthest byte tested beyond a position
};

// A position that passed the first test: true when a candidate begins
// there; otherwise a line feed before a restart is noted.
bool Examine(const Search& s, std::size_t i) {
  const char* data = s.data;
  const std::size_t left = s.size - i;
  const std::string_view wanted = s.wanted;
  if (!wanted.empty() && left >= wanted.size() && data[i] == wanted[0] &&
      std::memcmp(data + i, wanted.data(), wanted.size()) == 0)
    return true;
  if (data[i] != '\n') return false;
  if (left >= 8 && std::memcmp(data + i + 1, "DISCID=", 7) == 0) {
    if (PreviousLineIsDiscId(data, i)) return true;
    // Not a continuation; a restart once its line is seen to end.
    const void* end = s.limit > i + 1 ? std::memchr(data + i + 1, '\n', s.limit - i - 1) : nullptr;
    if (end != nullptr) {
      s.restarts.discIdBefore = s.restarts.discId;
      s.restarts.discId = i + 1;
      s.restarts.discIdEnd = static_cast<std::size_t>(static_cast<const char*>(end) - data);
    }
    return false;
  }
  if (left >= 11 && std::memcmp(data + i + 1, "#FILENAME=", 10) == 0) s.restarts.marker = i + 1;
  return false;
}

#if defined(VCDDB_SEARCH_X86)
// Each advances i over whole groups of positions that fit; the candidate, or
// kNotFound. The last position of a group that fits is held apart from the
// bytes searched: the compiler may keep it in a register.

__attribute__((target("avx2"))) std::size_t FindAvx2(const Search& s, std::size_t& i) {
  const __m256i firsts = _mm256_set1_epi8(s.first);
  const __m256i lasts = _mm256_set1_epi8(s.last);
  const __m256i lineFeeds = _mm256_set1_epi8('\n');
  const __m256i cs = _mm256_set1_epi8('C');
  const __m256i ls = _mm256_set1_epi8('L');
  const char* data = s.data;
  const std::size_t lastAt = s.lastAt;
  const std::size_t end = std::min(s.limit, s.size - std::min(s.size, s.reach));
  for (; i + 32 <= end; i += 32) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i atLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + lastAt));
    const __m256i atFour = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 4));
    const __m256i id = _mm256_and_si256(_mm256_cmpeq_epi8(at, firsts), _mm256_cmpeq_epi8(atLast, lasts));
    const __m256i line = _mm256_and_si256(
        _mm256_cmpeq_epi8(at, lineFeeds), _mm256_or_si256(_mm256_cmpeq_epi8(atFour, cs), _mm256_cmpeq_epi8(atFour, ls)));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(id, line)));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (Examine(s, k)) return k;
    }
  }
  return kNotFound;
}

__attribute__((target("sse2"))) std::size_t FindSse2(const Search& s, std::size_t& i) {
  const __m128i firsts = _mm_set1_epi8(s.first);
  const __m128i lasts = _mm_set1_epi8(s.last);
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i cs = _mm_set1_epi8('C');
  const __m128i ls = _mm_set1_epi8('L');
  const char* data = s.data;
  const std::size_t lastAt = s.lastAt;
  const std::size_t end = std::min(s.limit, s.size - std::min(s.size, s.reach));
  for (; i + 16 <= end; i += 16) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + lastAt));
    const __m128i atFour = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 4));
    const __m128i id = _mm_and_si128(_mm_cmpeq_epi8(at, firsts), _mm_cmpeq_epi8(atLast, lasts));
    const __m128i line =
        _mm_and_si128(_mm_cmpeq_epi8(at, lineFeeds), _mm_or_si128(_mm_cmpeq_epi8(atFour, cs), _mm_cmpeq_epi8(atFour, ls)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(id, line)));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (Examine(s, k)) return k;
    }
  }
  return kNotFound;
}
#endif

// Eight positions at a time in a word.
std::size_t FindWords(const Search& s, std::size_t& i) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t firstWord = kOnes * static_cast<unsigned char>(s.first);
    const std::uint64_t lastWord = kOnes * static_cast<unsigned char>(s.last);
    const std::uint64_t lineFeedWord = kOnes * static_cast<unsigned char>('\n');
    const std::uint64_t cWord = kOnes * static_cast<unsigned char>('C');
    const std::uint64_t lWord = kOnes * static_cast<unsigned char>('L');
    const char* data = s.data;
    const std::size_t end = std::min(s.limit, s.size - std::min(s.size, s.reach));
    for (; i + 8 <= end; i += 8) {
      std::uint64_t at, atLast, atFour;
      std::memcpy(&at, data + i, 8);
      std::memcpy(&atLast, data + i + s.lastAt, 8);
      std::memcpy(&atFour, data + i + 4, 8);
      std::uint64_t mask = (ZeroBytes(at ^ firstWord) & ZeroBytes(atLast ^ lastWord)) |
                           (ZeroBytes(at ^ lineFeedWord) & (ZeroBytes(atFour ^ cWord) | ZeroBytes(atFour ^ lWord)));
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask) >> 3);
        if (Examine(s, k)) return k;
      }
    }
  }
  return kNotFound;
}

// The lines that a reading logs whether it takes them or not: "# xmcd" and
// "DISCID=" lines. A line feed with the "x" of "# xmcd" or the "S" of
// "DISCID=" three bytes on passes the first test.
bool IsLoggedLine(const char* line, std::size_t left) {
  return (left >= 6 && std::memcmp(line, "# xmcd", 6) == 0) || (left >= 7 && std::memcmp(line, "DISCID=", 7) == 0);
}

#if defined(VCDDB_SEARCH_X86)
__attribute__((target("avx2"))) std::size_t NextLoggedAvx2(const char* data, std::size_t& i, std::size_t n) {
  const __m256i lineFeeds = _mm256_set1_epi8('\n');
  const __m256i xs = _mm256_set1_epi8('x');
  const __m256i ss = _mm256_set1_epi8('S');
  for (; i + 32 + 3 <= n; i += 32) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i atThree = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 3));
    const __m256i line = _mm256_and_si256(_mm256_cmpeq_epi8(at, lineFeeds),
                                          _mm256_or_si256(_mm256_cmpeq_epi8(atThree, xs), _mm256_cmpeq_epi8(atThree, ss)));
    for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(line)); mask != 0; mask &= mask - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask)) + 1;
      if (IsLoggedLine(data + k, n - k)) return k;
    }
  }
  return kNotFound;
}

__attribute__((target("sse2"))) std::size_t NextLoggedSse2(const char* data, std::size_t& i, std::size_t n) {
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i xs = _mm_set1_epi8('x');
  const __m128i ss = _mm_set1_epi8('S');
  for (; i + 16 + 3 <= n; i += 16) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i atThree = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 3));
    const __m128i line =
        _mm_and_si128(_mm_cmpeq_epi8(at, lineFeeds), _mm_or_si128(_mm_cmpeq_epi8(atThree, xs), _mm_cmpeq_epi8(atThree, ss)));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(line)); mask != 0; mask &= mask - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask)) + 1;
      if (IsLoggedLine(data + k, n - k)) return k;
    }
  }
  return kNotFound;
}
#endif

}  // namespace

SearchWidth ChosenSearchWidth() {
#if defined(VCDDB_SEARCH_X86)
  if (platform::ProcessorHas(platform::ProcessorFeature::Avx2)) return SearchWidth::Avx2;
  if (platform::ProcessorHas(platform::ProcessorFeature::Sse2)) return SearchWidth::Sse2;
#endif
  return SearchWidth::Words;
}

std::size_t FindCandidate(const char* data, std::size_t from, std::size_t limit, std::size_t size,
                          std::string_view wanted, Restarts& restarts) {
  // Each position is first tested on two bytes for each kind, as a
  // substring search tests a needle's first and last. Few positions pass,
  // and only those are looked at in full. Without an ID the line feed's test
  // stands for both.
  const std::size_t n = wanted.size();
  limit = std::min(limit, size);
  const Search s{data,
                 limit,
                 size,
                 wanted,
                 restarts,
                 n > 0 ? wanted[0] : '\n',
                 n > 0 ? wanted[n - 1] : 'C',
                 n > 0 ? n - 1 : 4,
                 std::max<std::size_t>(n > 0 ? n - 1 : 4, 4)};
  std::size_t i = from;
  std::size_t hit = kNotFound;
  switch (ChosenSearchWidth()) {
#if defined(VCDDB_SEARCH_X86)
    case SearchWidth::Avx2:
      hit = FindAvx2(s, i);
      if (hit != kNotFound) return hit;
      [[fallthrough]];
    case SearchWidth::Sse2:
      hit = FindSse2(s, i);
      if (hit != kNotFound) return hit;
      break;
#endif
    default:
      break;
  }
  hit = FindWords(s, i);
  if (hit != kNotFound) return hit;
  for (; i < limit; ++i)
    if ((data[i] == s.first || data[i] == '\n') && Examine(s, i)) return i;
  return kNotFound;
}

std::size_t NextLoggedLine(const char* data, std::size_t from, std::size_t n) {
  if (from == 0 && IsLoggedLine(data, n)) return 0;
  // The line feed before the line; the line begins one byte on.
  std::size_t i = from == 0 ? 0 : from - 1;
  std::size_t found = kNotFound;
  switch (ChosenSearchWidth()) {
#if defined(VCDDB_SEARCH_X86)
    case SearchWidth::Avx2:
      found = NextLoggedAvx2(data, i, n);
      if (found != kNotFound) return found;
      [[fallthrough]];
    case SearchWidth::Sse2:
      found = NextLoggedSse2(data, i, n);
      if (found != kNotFound) return found;
      break;
#endif
    default:
      break;
  }
  for (; i + 1 < n; ++i)
    if (data[i] == '\n' && IsLoggedLine(data + i + 1, n - i - 1)) return i + 1;
  return kNotFound;
}

std::size_t LastLineFeed(const char* p, std::size_t n) {
#if defined(__GLIBC__)
  // The C library's, as wide as the processor allows.
  const void* found = memrchr(p, '\n', n);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - p) : kNotFound;
#else
  // A word at a time from the end: a line of 100 KB is passed in 12,500 steps.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kLineFeeds = 0x0a0a0a0a0a0a0a0aull;
    for (; n >= 8; n -= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + n - 8, 8);
      const std::uint64_t zero = ZeroBytes(word ^ kLineFeeds);
      if (zero != 0) return n - 8 + static_cast<std::size_t>((63 - std::countl_zero(zero)) >> 3);
    }
  }
  for (; n > 0; --n)
    if (p[n - 1] == '\n') return n - 1;
  return kNotFound;
#endif
}

}  // namespace vcddb
