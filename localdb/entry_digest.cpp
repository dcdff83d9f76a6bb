#include "localdb/entry_digest.h"

#include <memory>

namespace vcddb {

bool DigestBytes(platform::File& file, std::uint64_t start, std::uint64_t end, EntryDigest& digest) {
  // FNV-1a: the other program is the user's own, not an adversary, and a
  // change of any byte or of the length shows.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  constexpr std::size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> block(new char[kBlock]);
  if (!file.Seek(start)) return false;
  for (std::uint64_t left = end > start ? end - start : 0; left > 0;) {
    const long got = file.Read(block.get(), left < kBlock ? static_cast<std::size_t>(left) : kBlock);
    if (got <= 0) return false;
    for (long i = 0; i < got; ++i) hash = (hash ^ static_cast<unsigned char>(block[static_cast<std::size_t>(i)])) * 0x100000001b3ull;
    left -= static_cast<std::uint64_t>(got);
  }
  digest = EntryDigest{end - start, hash};
  return true;
}

}  // namespace vcddb
