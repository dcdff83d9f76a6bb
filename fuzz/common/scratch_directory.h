// A directory of a fuzz target's own for the files it writes, made once and
// removed when the process ends: a run of the seeds in the tests leaves
// nothing in /tmp.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline std::string ScratchDirectory() {
  // A plain array: it is still there when the exit handler runs.
  static char path[] = "/tmp/vantrel-fuzz-XXXXXX";
  static const bool made = [] {
    if (mkdtemp(path) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    });
    return true;
  }();
  (void)made;
  return path;
}

}  // namespace fuzz
