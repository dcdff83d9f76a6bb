#include "localdb/entry_search.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build a function for AVX2 and the program ask the
// processor whether it has it, the search takes 32 positions at a time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VCDDB_SEARCH_AVX2 1
#endif

#include <bit>
#include <cstring>

namespace vcddb {

namespace {

bool PreviousLineIsDiscId(const char* data, std::size_t lineFeed) {
  std::size_t start = lineFeed;
  while (start > 0 && data[start - 1] != '\n') --start;
  return lineFeed - start >= 7 && std::memcmp(data + start, "DISCID=", 7) == 0;
}

bool IsCandidate(const char* data, std::size_t i, std::size_t size, std::string_view wanted) {
  if (!wanted.empty() && size - i >= wanted.size() && std::memcmp(data + i, wanted.data(), wanted.size()) == 0)
    return true;
  return data[i] == '\n' && size - i >= 8 && std::memcmp(data + i + 1, "DISCID=", 7) == 0 &&
         PreviousLineIsDiscId(data, i);
}

// The bytes each position is first tested on: the ID's first and last, and
// a line feed with the "C" of "DISCID=" four bytes on.
struct Tests {
  char first;
  char last;
  std::size_t lastAt;
  std::size_t reach;  // the farthest byte tested beyond a position
};

#if defined(VCDDB_SEARCH_AVX2)
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

// Advances i while whole groups of 32 positions fit; the candidate, or kNotFound.
__attribute__((target("avx2"))) std::size_t FindAvx2(const char* data, std::size_t& from, std::size_t limit,
                                                       std::size_t size, std::string_view wanted, const Tests& t) {
  const __m256i firsts = _mm256_set1_epi8(t.first);
  const __m256i lasts = _mm256_set1_epi8(t.last);
  const __m256i lineFeeds = _mm256_set1_epi8('\n');
  const __m256i cs = _mm256_set1_epi8('C');
  const std::size_t lastAt = t.lastAt;
  // The last position of a group that fits, held apart from the bytes
  // searched: the compiler may keep it in a register.
  const std::size_t end = std::min(limit, size - std::min(size, t.reach));
  std::size_t i = from;
  for (; i + 32 <= end; i += 32) {
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
    const __m256i atLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + lastAt));
    const __m256i atC = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 4));
    const __m256i id = _mm256_and_si256(_mm256_cmpeq_epi8(at, firsts), _mm256_cmpeq_epi8(atLast, lasts));
    const __m256i list = _mm256_and_si256(_mm256_cmpeq_epi8(at, lineFeeds), _mm256_cmpeq_epi8(atC, cs));
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(id, list)));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (IsCandidate(data, k, size, wanted)) {
        from = i;
        return k;
      }
    }
  }
  from = i;
  return kNotFound;
}
#endif

}  // namespace

std::size_t FindCandidate(const char* data, std::size_t from, std::size_t limit, std::size_t size,
                          std::string_view wanted) {
  // Each position is first tested on two bytes for each kind, as a
  // substring search tests a needle's first and last. Few positions pass,
  // and only those are compared in full. Without an ID the line feed's test
  // stands for both.
  const std::size_t n = wanted.size();
  const char first = n > 0 ? wanted[0] : '\n';
  const char last = n > 0 ? wanted[n - 1] : 'C';
  const std::size_t lastAt = n > 0 ? n - 1 : 4;
  const std::size_t reach = std::max<std::size_t>(lastAt, 4);
  std::size_t i = from;
#if defined(VCDDB_SEARCH_AVX2)
  if (HasAvx2()) {
    const std::size_t hit = FindAvx2(data, i, limit, size, wanted, Tests{first, last, lastAt, reach});
    if (hit != kNotFound) return hit;
  }
#endif
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  const __m128i lineFeeds = _mm_set1_epi8('\n');
  const __m128i cs = _mm_set1_epi8('C');
  for (; i + 16 <= limit && i + 16 + reach <= size; i += 16) {
    const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + lastAt));
    const __m128i atC = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 4));
    const __m128i id = _mm_and_si128(_mm_cmpeq_epi8(at, firsts), _mm_cmpeq_epi8(atLast, lasts));
    const __m128i list = _mm_and_si128(_mm_cmpeq_epi8(at, lineFeeds), _mm_cmpeq_epi8(atC, cs));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(id, list)));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (IsCandidate(data, k, size, wanted)) return k;
    }
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Eight positions at a time in a word.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t firstWord = kOnes * static_cast<unsigned char>(first);
    const std::uint64_t lastWord = kOnes * static_cast<unsigned char>(last);
    const std::uint64_t lineFeedWord = kOnes * static_cast<unsigned char>('\n');
    const std::uint64_t cWord = kOnes * static_cast<unsigned char>('C');
    for (; i + 8 <= limit && i + 8 + reach <= size; i += 8) {
      std::uint64_t at, atLast, atC;
      std::memcpy(&at, data + i, 8);
      std::memcpy(&atLast, data + i + lastAt, 8);
      std::memcpy(&atC, data + i + 4, 8);
      std::uint64_t mask = (ZeroBytes(at ^ firstWord) & ZeroBytes(atLast ^ lastWord)) |
                              (ZeroBytes(at ^ lineFeedWord) & ZeroBytes(atC ^ cWord));
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask) >> 3);
        if (IsCandidate(data, k, size, wanted)) return k;
      }
    }
  }
  for (; i < limit; ++i)
    if ((data[i] == first || data[i] == '\n') && IsCandidate(data, i, size, wanted)) return i;
  return kNotFound;
}

std::size_t LastMarkerLine(const char* data, std::size_t upto, std::size_t size) {
  std::size_t m = std::min(upto, size);
  for (;;) {
    while (m > 0 && data[m - 1] != '\n') --m;
    if (size - m >= 10 && std::memcmp(data + m, "#FILENAME=", 10) == 0) return m;
    if (m == 0) return kNotFound;
    --m;
  }
}

}  // namespace vcddb
