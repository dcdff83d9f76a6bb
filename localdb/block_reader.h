// Reading a text file in large blocks, so a database file of any size is
// scanned at the speed of memchr with a fixed amount of memory.
#pragma once
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace vcddb {

class BlockReader {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  // Reads file from where its reading stands, which is origin bytes into
  // it: offsets (Seek's) count from there.
  explicit BlockReader(platform::File& file, std::uint64_t origin = 0);
  // Text held in memory, read as a file of those bytes is: the whole of it
  // is the block, and nothing follows.
  explicit BlockReader(std::string_view bytes)
      : file_(nullptr), origin_(0), next_(0), base_(bytes.data()), end_(bytes.size()), held_(bytes.size()),
        atEnd_(true) {}

  // Makes at least want bytes (at most kBlockSize) readable at data(), unless
  // the file ends first; returns how many are readable.
  std::size_t Ensure(std::size_t want) {
    if (end_ - pos_ >= want || atEnd_) return end_ - pos_;
    return Refill(want);
  }

  // Goes back (or on) to offset of the file, with the block emptied. False,
  // with the reading failed, when the file cannot be positioned.
  bool Seek(std::uint64_t offset);

  const char* data() const { return base_ + pos_; }
  std::size_t available() const { return end_ - pos_; }
  void Advance(std::size_t n) { pos_ += n; }

  // True when nothing follows what is in the block: the file's end was met.
  bool atEnd() const { return atEnd_; }
  // True when reading failed (as opposed to the file's end).
  bool failed() const { return failed_; }

 private:
  std::size_t Refill(std::size_t want);

  // The bytes of a read land in the block at the place within a cache line
  // that they have in the file: the system copies from its cache a tenth
  // faster so than when the two places differ.
  static constexpr std::size_t kAlign = 64;

  platform::File* file_;  // nullptr for bytes held in memory
  std::uint64_t origin_;
  std::uint64_t next_;  // where in the file the next read begins
  std::unique_ptr<char[]> storage_;
  char* block_ = nullptr;  // in storage_, at a multiple of kAlign
  const char* base_;       // the block, or the bytes held in memory
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::size_t held_ = 0;  // the size of the bytes held in memory
  bool atEnd_ = false;
  bool failed_ = false;
};

// The high bit of each byte of t that is zero, exactly (no borrow between
// bytes): eight bytes tested at once in a word.
inline std::uint64_t ZeroBytes(std::uint64_t t) {
  constexpr std::uint64_t kOnes7 = 0x7f7f7f7f7f7f7f7full;
  return ~(((t & kOnes7) + kOnes7) | t | kOnes7);
}

// The first line feed among the n bytes at p. Entry lines are short (most
// under 40 characters), and for them testing eight bytes at a time in place is
// several times cheaper than a call of memchr per line: sixteen bytes at a
// time where the processor has SSE2, eight bytes in a word elsewhere.
inline const char* FindLineFeed(const char* p, std::size_t n) {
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
      std::uint64_t zero = ZeroBytes(word ^ kLineFeeds);  // a line feed becomes a zero byte
      if (zero != 0) return p + i + (std::countr_zero(zero) >> 3);
    }
  }
  for (; i < n; ++i)
    if (p[i] == '\n') return p + i;
  return nullptr;
}

// A text file's lines, as the pieces that a 2,048-byte line buffer takes
// them in: a line of up to kPieceLength - 1 characters whole, without its
// line end (a line feed, or a carriage return and line feed); a longer one in
// pieces of kPieceLength characters, the last of them with the line end.
class PieceReader {
 public:
  static constexpr std::size_t kPieceLength = 2047;
  struct Piece {
    std::string_view text;  // valid until the next call of Next
    bool startsLine;
    bool endsLine;     // the line end followed (and is not in text)
    std::size_t size;  // the bytes of the file it takes, its line end included
  };

  explicit PieceReader(BlockReader& in) : in_(in) {}
  // The next piece; false at the end of the file (or a read error: see
  // BlockReader::failed). Inline: it runs once a line, for files of millions.
  bool Next(Piece& piece);
  // Where in the file the piece that Next gave last begins.
  std::uint64_t offset() const { return offset_; }

  // Where the next piece begins, and whether it begins a line.
  std::uint64_t position() const { return offset_ + pending_; }
  bool atLineStart() const { return atLineStart_; }
  // The bytes from position() on, at data() of the block reader: at least
  // want of them (at most BlockReader::kBlockSize) unless the file ends first.
  std::size_t Window(std::size_t want) {
    Settle();
    return in_.Ensure(want);
  }
  // Passes over the next n bytes, which the window holds; the caller knows
  // that a line begins after them.
  void Skip(std::size_t n) {
    Settle();
    in_.Advance(n);
    offset_ += n;
    atLineStart_ = true;
  }
  // Goes back to offset, where a line begins, to read the file again from
  // there. False when the file cannot be positioned (a read error).
  bool Restart(std::uint64_t offset) {
    pending_ = 0;
    offset_ = offset;
    atLineStart_ = true;
    return in_.Seek(offset);
  }

 private:
  void Settle() {
    in_.Advance(pending_);
    offset_ += pending_;
    pending_ = 0;
  }

  BlockReader& in_;
  std::size_t pending_ = 0;  // the bytes of the last piece, still to pass over
  std::uint64_t offset_ = 0;
  bool atLineStart_ = true;
};

inline bool PieceReader::Next(Piece& piece) {
  Settle();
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
