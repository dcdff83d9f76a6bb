#include "localdb/block_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>

namespace vcddb {

namespace {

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

}  // namespace


BlockReader::BlockReader(platform::File& file) : file_(file), block_(new char[kBlockSize]) {}

std::size_t BlockReader::Refill(std::size_t want) {
  if (want > kBlockSize) want = kBlockSize;
  if (end_ - pos_ >= want) return end_ - pos_;
  if (pos_ > 0) {
    std::memmove(block_.get(), block_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < want) {
    long got = file_.Read(block_.get() + end_, kBlockSize - end_);
    if (got <= 0) {
      failed_ = got < 0;
      atEnd_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
  }
  return end_ - pos_;
}

bool PieceReader::Next(Piece& piece) {
  in_.Advance(pending_);
  offset_ += pending_;
  pending_ = 0;
  // The pieces are those that a 2,048-byte fgets buffer in text mode gives:
  // kPieceLength characters at most, a CR LF counting as one line feed.
  constexpr std::size_t kBuffer = kPieceLength + 1;
  std::size_t available = in_.Ensure(kBuffer);
  if (available == 0) return false;
  const char* p = in_.data();
  const char* found = FindLineFeed(p, available < kBuffer ? available : kBuffer);
  piece.startsLine = atLineStart_;
  piece.endsLine = false;
  std::size_t length;
  if (found != nullptr) {
    std::size_t lf = static_cast<std::size_t>(found - p);
    std::size_t text = lf > 0 && p[lf - 1] == '\r' ? lf - 1 : lf;
    if (text < kPieceLength) {
      length = text;
      pending_ = lf + 1;
      piece.endsLine = true;
    } else {
      length = pending_ = kPieceLength;
    }
  } else if (available >= kBuffer) {
    length = pending_ = kPieceLength;
  } else {
    length = pending_ = available;  // the last line has no line feed
  }
  piece.text = std::string_view(p, length);
  piece.size = pending_;
  atLineStart_ = piece.endsLine;
  return true;
}

}  // namespace vcddb
