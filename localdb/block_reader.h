// Reading a text file in large blocks, so a database file of any size is
// scanned at the speed of memchr with a fixed amount of memory.
#pragma once
#include <cstddef>
#include <memory>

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

}  // namespace vcddb
