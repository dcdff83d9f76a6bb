/*
 * Reads a stream through one fixed block: Next cuts segments out of the unread bytes between pos_
 * and end_, and Fill slides those bytes to the front before it reads more behind them.
 */
#include "localdb/line_source.h"

#include <cstring>

namespace vcddb {

LineSource::LineSource(std::FILE* file) : file_(file), block_(new char[kBlockSize]) {}

bool LineSource::Fill() {
  if (atEof_) return false;
  if (pos_ > 0) {
    std::memmove(block_.get(), block_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  bool added = false;
  while (end_ < kBlockSize) {
    std::size_t got = std::fread(block_.get() + end_, 1, kBlockSize - end_, file_);
    end_ += got;
    added = added || got > 0;
    if (got == 0) {
      // fread gives 0 at the end and on an error alike; ferror tells them apart, and atEof_ stops
      // further reads either way.
      failed_ = std::ferror(file_) != 0;
      atEof_ = true;
      break;
    }
    // One read is enough unless the block is still short of a full peek.
    if (end_ - pos_ >= kPeek) break;
  }
  return added;
}

bool LineSource::FirstLineEndsWithCrLf() {
  while (true) {
    const char* lf = static_cast<const char*>(std::memchr(block_.get() + pos_, '\n', end_ - pos_));
    if (lf != nullptr) return lf > block_.get() + pos_ && lf[-1] == '\r';
    if (end_ - pos_ == kBlockSize || !Fill()) return false;
  }
}

bool LineSource::Next(LineSegment& segment) {
  // A line start with fewer than kPeek bytes left is topped up first, or its key could be cut at
  // the block's end.
  if (pos_ == end_ || (atLineStart_ && end_ - pos_ < kPeek && !atEof_)) Fill();
  if (pos_ == end_) return false;
  const char* start = block_.get() + pos_;
  std::size_t available = end_ - pos_;
  const char* lf = static_cast<const char*>(std::memchr(start, '\n', available));
  std::size_t size = lf != nullptr ? static_cast<std::size_t>(lf - start) + 1 : available;
  segment = {start, size, atLineStart_, lf != nullptr};
  atLineStart_ = lf != nullptr;
  pos_ += size;
  return true;
}

}  // namespace vcddb
