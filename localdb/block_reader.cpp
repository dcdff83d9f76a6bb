#include "localdb/block_reader.h"

#include <cstring>

namespace vcddb {

BlockReader::BlockReader(platform::File& file, std::uint64_t origin)
    : file_(&file), origin_(origin), block_(new char[kBlockSize]), base_(block_.get()) {}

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
  if (file_->Seek(origin_ + offset)) return true;
  failed_ = atEnd_ = true;
  return false;
}

std::size_t BlockReader::Refill(std::size_t want) {
  if (want > kBlockSize) want = kBlockSize;
  if (end_ - pos_ >= want) return end_ - pos_;
  if (pos_ > 0) {
    std::memmove(block_.get(), block_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < want) {
    long got = file_->Read(block_.get() + end_, kBlockSize - end_);
    if (got <= 0) {
      failed_ = got < 0;
      atEnd_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
  }
  return end_ - pos_;
}

}  // namespace vcddb
