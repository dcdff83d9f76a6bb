#include "localdb/block_reader.h"

#include <cstring>

namespace vcddb {

BlockReader::BlockReader(platform::File& file, std::uint64_t origin)
    : file_(&file), origin_(origin), next_(origin), storage_(new char[kBlockSize + 2 * kAlign]) {
  const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
  block_ = storage_.get() + (kAlign - address % kAlign) % kAlign;
  base_ = block_;
}

bool BlockReader::Seek(std::uint64_t offset) {
  if (file_ == nullptr) {
    // Bytes in memory: all of them stay readable, from offset on.
    if (offset > held_) {
      failed_ = true;
      return false;
    }
    pos_ = static_cast<std::size_t>(offset);
    end_ = held_;
    return true;
  }
  pos_ = end_ = 0;
  atEnd_ = false;
  next_ = origin_ + offset;
  if (file_->Seek(next_)) return true;
  failed_ = atEnd_ = true;
  return false;
}

std::size_t BlockReader::Refill(std::size_t want) {
  if (want > kBlockSize) want = kBlockSize;
  if (end_ - pos_ >= want) return end_ - pos_;
  // What is kept goes where the next read then lands as it lies in the file.
  const std::size_t kept = end_ - pos_;
  const std::size_t to = static_cast<std::size_t>((next_ - kept) % kAlign);
  if (pos_ != to) {
    std::memmove(block_ + to, block_ + pos_, kept);
    pos_ = to;
    end_ = to + kept;
  }
  while (end_ - pos_ < want) {
    long got = file_->Read(block_ + end_, pos_ + kBlockSize - end_);
    if (got <= 0) {
      failed_ = got < 0;
      atEnd_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
    next_ += static_cast<std::uint64_t>(got);
  }
  return end_ - pos_;
}

}  // namespace vcddb
