// Fixed-size text slots: the record's category and submitter, the settings,
// the candidates of a server's list. Every copy into one is bounded.
#pragma once
#include <cstddef>
#include <string_view>

namespace vcddb {

// Copies text into a fixed slot, cut to fit, always terminated.
template <std::size_t N>
void CopyToSlot(char (&slot)[N], std::string_view text) {
  std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(slot, n);
  slot[n] = '\0';
}

// Letters A to Z compared as a to z; every other byte as it is.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace vcddb
