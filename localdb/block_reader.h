// Reading a text file in large blocks, so a database file of any size is
// scanned at the speed of memchr with a fixed amount of memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace vcddb {

class BlockReader {
 public:
  static constexpr std::size_t kBlockSize = 256 * 1024;

  explicit BlockReader(platform::File& file);

  // Makes at least want bytes (at most kBlockSize) readable at data(), unless
  // the file ends first; returns how many are readable.
  std::size_t Ensure(std::size_t want) {
    if (end_ - pos_ >= want || atEnd_) return end_ - pos_;
    return Refill(want);
  }

  const char* data() const { return block_.get() + pos_; }
  std::size_t available() const { return end_ - pos_; }
  void Advance(std::size_t n) { pos_ += n; }

  // True when nothing follows what is in the block: the file's end was met.
  bool atEnd() const { return atEnd_; }
  // True when reading failed (as opposed to the file's end).
  bool failed() const { return failed_; }

 private:
  std::size_t Refill(std::size_t want);

  platform::File& file_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
};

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
  // BlockReader::failed).
  bool Next(Piece& piece);
  // Where in the file the piece that Next gave last begins.
  std::uint64_t offset() const { return offset_; }

 private:
  BlockReader& in_;
  std::size_t pending_ = 0;  // the bytes of the last piece, still to pass over
  std::uint64_t offset_ = 0;
  bool atLineStart_ = true;
};

}  // namespace vcddb
