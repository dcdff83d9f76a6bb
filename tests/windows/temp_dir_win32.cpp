// TempDir on Windows: the same fresh directory per test, with the Windows
// directory (CDPLAYER.INI) and the stand-in for drive C (log, temporary
// files) pointed into it through the platform's VANTREL_WINDOWS_DIR and
// VANTREL_STATE_DIR.
#define _CRT_RAND_S
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace vcddb::test {

TempDir::TempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    unsigned int random = 0;
    rand_s(&random);
    std::filesystem::path candidate = base / ("vcddb-test-" + std::to_string(random));
    if (CreateDirectoryA(candidate.string().c_str(), nullptr)) path_ = candidate.string();
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
  SetEnvironmentVariableA("VANTREL_WINDOWS_DIR", ConfigDir().c_str());
  SetEnvironmentVariableA("VANTREL_STATE_DIR", StateDir().c_str());
  // The C runtime keeps its own copy of the environment, which getenv reads.
  _putenv_s("VANTREL_WINDOWS_DIR", ConfigDir().c_str());
  _putenv_s("VANTREL_STATE_DIR", StateDir().c_str());
}

// Handles stand in for descriptors: every open file and socket holds one.
int OpenDescriptorCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return static_cast<int>(count);
}

}  // namespace vcddb::test
