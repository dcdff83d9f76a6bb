// Reading a text file in large blocks and handing it out line by line, so a
// database file of any size is scanned at the speed of memchr with a fixed
// amount of memory.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

namespace vcddb {

// A run of bytes from the file: the whole or a part of one line, its line feed
// included when it has one. A line longer than what the block holds arrives as
// several segments; only the first has startsLine set.
struct LineSegment {
  const char* data;
  std::size_t size;
  bool startsLine;
  bool endsLine;  // the last byte is the line feed
};

class LineSource {
 public:
  // The first segment of a line holds at least kPeek bytes of it (or the whole
  // line when it is shorter), so a key at the start of a line is always seen
  // whole.
  static constexpr std::size_t kPeek = 64;
  static constexpr std::size_t kBlockSize = 256 * 1024;

  explicit LineSource(std::FILE* file);

  // The next segment; false at the end of the file or after a read error. The
  // segment stays valid until the next call.
  bool Next(LineSegment& segment);

  // True when the stream reported an error (as opposed to its end).
  bool failed() const { return failed_; }

  // Looks ahead for the first line feed of the file (within the first block)
  // and tells whether a carriage return comes before it. Call before Next.
  bool FirstLineEndsWithCrLf();

 private:
  bool Fill();  // keeps the unread bytes, reads more after them

  std::FILE* file_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atLineStart_ = true;
  bool atEof_ = false;
  bool failed_ = false;
};

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace vcddb
