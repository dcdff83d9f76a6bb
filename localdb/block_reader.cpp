#include "localdb/block_reader.h"

#include <cstring>

namespace vcddb {

BlockReader::BlockReader(std::FILE* file) : file_(file), block_(new char[kBlockSize]) {}

std::size_t BlockReader::Refill(std::size_t want) {
  if (want > kBlockSize) want = kBlockSize;
  if (end_ - pos_ >= want) return end_ - pos_;
  if (pos_ > 0) {
    std::memmove(block_.get(), block_.get() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < want) {
    std::size_t got = std::fread(block_.get() + end_, 1, kBlockSize - end_, file_);
    end_ += got;
    if (got == 0) {
      failed_ = std::ferror(file_) != 0;
      atEnd_ = true;
      break;
    }
  }
  return end_ - pos_;
}

}  // namespace vcddb
