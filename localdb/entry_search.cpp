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

// What the search is after. Only the starts of lines are looked at: a line
// feed with the "D" of "DISCID=" or the "N" of "#FILENAME=" six bytes on
// passes the first test (both "N" once the bits 0x0a are set, one test for
// the two; of capitals only D, F, L and N pass, of small letters and digits
// none). Of the other lines of an entry only an "EXTD=" whose text begins
// with one of those passes too; a test of the fourth or fifth letter would
// let "DTITLE=" and "DYEAR=" through, or "TTITLEn=" two bytes on from the
// line feed before an empty line. When the lines that a reading logs are
// wanted too, the bit 0x20 is set as well: small d, f, l and n pass, the
// "d" of "# xmcd" among them, in the same one test.
struct Search {
  const char* data;
  std::size_t limit;
  std::size_t size;
  std::string_view wanted;
  Restarts& restarts;
  std::vector<std::size_t>* logged;
};

bool IsHeaderLine(const char* line, std::size_t left) { return left >= 6 && std::memcmp(line, "# xmcd", 6) == 0; }

// Whether the "DISCID=" line at start could make its entry list the ID: it
// holds the ID's bytes, or it runs past the data and might.
bool MayHoldId(const Search& s, std::size_t start) {
  if (s.wanted.empty()) return false;
  const char* line = s.data + start;
  // Most lines list one ID of the wanted one's length: told by the bytes
  // after "DISCID=" and the line end right after them, without a search.
  const std::size_t n = s.wanted.size();
  if (s.size - start >= 7 + n + 2) {
    if (std::memcmp(line + 7, s.wanted.data(), n) == 0) return true;
    const char* after = line + 7 + n;
    if (after[0] == '\n' || (after[0] == '\r' && after[1] == '\n' && s.wanted.back() != '\r')) return false;
  }
  const void* end = std::memchr(line, '\n', s.size - start);
  if (end == nullptr) return true;
  const std::string_view text(line, static_cast<std::size_t>(static_cast<const char*>(end) - line));
  return text.find(s.wanted, 7) != std::string_view::npos;
}

// A line feed that passed the first test: true when a candidate begins
// there; otherwise the line after it is noted when it is a restart.
bool Examine(const Search& s, std::size_t i) {
  const char* data = s.data;
  const std::size_t left = s.size - i;
  if (left >= 8 && data[i + 1] == 'D' && std::memcmp(data + i + 2, "ISCID=", 6) == 0) {
    if (s.logged != nullptr) s.logged->push_back(i + 1);
    if (PreviousLineIsDiscId(data, i) || MayHoldId(s, i + 1)) return true;
    // Neither continued (the next line feed would be a candidate) nor a
    // continuation: a restart, once its line is seen to end
    // (Restarts::Before).
    s.restarts.discIdBefore = s.restarts.discId;
    s.restarts.discId = i + 1;
    return false;
  }
  if (left >= 11 && data[i + 1] == '#' && std::memcmp(data + i + 2, "FILENAME=", 9) == 0) {
    s.restarts.marker = i + 1;
  } else if (s.logged != nullptr && IsHeaderLine(data + i + 1, left - 1)) {
    s.logged->push_back(i + 1);
  }
  return false;
}

#if defined(VCDDB_SEARCH_X86)
// Each advances i over whole groups of positions that fit; the candidate, or
// kNotFound. The last position of a group that fits is held apart from the
// bytes searched: the compiler may keep it in a register.

// The positions of 32 from at32 that pass the first test, as lanes.
template <bool kLogged>
__attribute__((target("avx2"), always_inline)) inline __m256i PassedAvx2(const char* data, std::size_t at32) {
  constexpr char kBits = kLogged ? 0x2a : 0x0a;
  constexpr char kLetter = kLogged ? 'n' : 'N';
  const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at32));
  const __m256i atSix = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at32 + 6));
  const __m256i kinds = _mm256_cmpeq_epi8(_mm256_or_si256(atSix, _mm256_set1_epi8(kBits)), _mm256_set1_epi8(kLetter));
  return _mm256_and_si256(_mm256_cmpeq_epi8(at, _mm256_set1_epi8('\n')), kinds);
}

__attribute__((target("avx2"), always_inline)) inline std::size_t ExamineAvx2(const Search& s, std::size_t at32,
                                                                               __m256i lanes) {
  for (unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(lanes)); mask != 0; mask &= mask - 1) {
    const std::size_t k = at32 + static_cast<std::size_t>(std::countr_zero(mask));
    if (Examine(s, k)) return k;
  }
  return kNotFound;
}

// The first group of 64 positions from i, in steps of 64, that holds one
// that passes (end when none does), with those that pass as the bits of
// passed: two groups of 32 tested together, as most pairs hold none. A loop
// of its own that calls nothing, so that the data, i and the constants stay
// in registers; with Examine's call in the same loop, the compiler kept them
// in memory and loaded them again at every step.
template <bool kLogged>
__attribute__((target("avx2"), noinline)) std::size_t NextPassingAvx2(const char* data, std::size_t i, std::size_t end,
                                                                      std::uint64_t& passed) {
  for (; i + 64 <= end; i += 64) {
    const __m256i low = PassedAvx2<kLogged>(data, i);
    const __m256i high = PassedAvx2<kLogged>(data, i + 32);
    const __m256i both = _mm256_or_si256(low, high);
    if (_mm256_testz_si256(both, both) == 0) {
      passed = static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
      return i;
    }
  }
  return i;
}

template <bool kLogged>
__attribute__((target("avx2"))) std::size_t FindAvx2(const Search& s, std::size_t& i, std::size_t end) {
  for (;; i += 64) {
    std::uint64_t passed = 0;
    i = NextPassingAvx2<kLogged>(s.data, i, end, passed);
    if (i + 64 > end) break;
    for (; passed != 0; passed &= passed - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(passed));
      if (Examine(s, k)) return k;
    }
  }
  for (; i + 32 <= end; i += 32) {
    const std::size_t k = ExamineAvx2(s, i, PassedAvx2<kLogged>(s.data, i));
    if (k != kNotFound) return k;
  }
  return kNotFound;
}

// The positions of 16 from at16 that pass the first test, as lanes.
template <bool kLogged>
__attribute__((target("sse2"), always_inline)) inline __m128i PassedSse2(const char* data, std::size_t at16) {
  constexpr char kBits = kLogged ? 0x2a : 0x0a;
  constexpr char kLetter = kLogged ? 'n' : 'N';
  const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at16));
  const __m128i atSix = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at16 + 6));
  const __m128i kinds = _mm_cmpeq_epi8(_mm_or_si128(atSix, _mm_set1_epi8(kBits)), _mm_set1_epi8(kLetter));
  return _mm_and_si128(_mm_cmpeq_epi8(at, _mm_set1_epi8('\n')), kinds);
}

// As NextPassingAvx2, in groups of 16 tested two at a time.
template <bool kLogged>
__attribute__((target("sse2"), noinline)) std::size_t NextPassingSse2(const char* data, std::size_t i, std::size_t end,
                                                                      unsigned& passed) {
  for (; i + 32 <= end; i += 32) {
    const __m128i low = PassedSse2<kLogged>(data, i);
    const __m128i high = PassedSse2<kLogged>(data, i + 16);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0) {
      passed = static_cast<unsigned>(_mm_movemask_epi8(low)) | static_cast<unsigned>(_mm_movemask_epi8(high)) << 16;
      return i;
    }
  }
  return i;
}

template <bool kLogged>
__attribute__((target("sse2"))) std::size_t FindSse2(const Search& s, std::size_t& i, std::size_t end) {
  for (;; i += 32) {
    unsigned passed = 0;
    i = NextPassingSse2<kLogged>(s.data, i, end, passed);
    if (i + 32 > end) break;
    for (; passed != 0; passed &= passed - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(passed));
      if (Examine(s, k)) return k;
    }
  }
  for (; i + 16 <= end; i += 16) {
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(PassedSse2<kLogged>(s.data, i))); mask != 0;
         mask &= mask - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask));
      if (Examine(s, k)) return k;
    }
  }
  return kNotFound;
}
#endif

// Eight positions at a time in a word.
std::size_t FindWords(const Search& s, std::size_t& i, std::size_t end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t lineFeedWord = kOnes * static_cast<unsigned char>('\n');
    const bool logged = s.logged != nullptr;
    const std::uint64_t bits = kOnes * (logged ? 0x2a : 0x0a);
    const std::uint64_t letters = kOnes * static_cast<unsigned char>(logged ? 'n' : 'N');
    const char* data = s.data;
    for (; i + 8 <= end; i += 8) {
      std::uint64_t at, atSix;
      std::memcpy(&at, data + i, 8);
      std::memcpy(&atSix, data + i + 6, 8);
      const std::uint64_t kinds = ZeroBytes((atSix | bits) ^ letters);
      for (std::uint64_t mask = ZeroBytes(at ^ lineFeedWord) & kinds; mask != 0; mask &= mask - 1) {
        const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(mask) >> 3);
        if (Examine(s, k)) return k;
      }
    }
  }
  return kNotFound;
}

}  // namespace

SearchWidth ChosenSearchWidth() {
#if defined(VCDDB_SEARCH_X86)
  if (platform::ProcessorHas(platform::ProcessorFeature::Avx2)) return SearchWidth::Avx2;
  if (platform::ProcessorHas(platform::ProcessorFeature::Sse2)) return SearchWidth::Sse2;
#endif
  return SearchWidth::Words;
}

std::size_t FindCandidate(const char* data, std::size_t from, std::size_t limit, std::size_t size,
                          std::string_view wanted, Restarts& restarts, std::vector<std::size_t>* logged) {
  limit = std::min(limit, size);
  const Search s{data, limit, size, wanted, restarts, logged};
  // The first line has no line feed before it: a list that begins there is
  // not a continuation (the reading stands there, or the line feed before it
  // was searched in the bytes before).
  if (from == 0 && limit > 0) {
    const bool list = size >= 7 && std::memcmp(data, "DISCID=", 7) == 0;
    if (logged != nullptr && (list || IsHeaderLine(data, size))) logged->push_back(0);
    if (list && MayHoldId(s, 0)) return 0;
  }
  // The wide forms while a group and the six bytes after it fit.
  const std::size_t end = std::min(limit, size - std::min<std::size_t>(size, 6));
  std::size_t i = from;
  std::size_t hit = kNotFound;
  switch (ChosenSearchWidth()) {
#if defined(VCDDB_SEARCH_X86)
    case SearchWidth::Avx2:
      hit = logged != nullptr ? FindAvx2<true>(s, i, end) : FindAvx2<false>(s, i, end);
      if (hit != kNotFound) return hit;
      [[fallthrough]];
    case SearchWidth::Sse2:
      hit = logged != nullptr ? FindSse2<true>(s, i, end) : FindSse2<false>(s, i, end);
      if (hit != kNotFound) return hit;
      break;
#endif
    default:
      break;
  }
  hit = FindWords(s, i, end);
  if (hit != kNotFound) return hit;
  for (; i < limit; ++i)
    if (data[i] == '\n' && Examine(s, i)) return i;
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
