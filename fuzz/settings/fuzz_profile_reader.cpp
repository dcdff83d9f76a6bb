// Arbitrary bytes as CDPLAYER.INI, read by LoadSettings through the profile
// store; then one key written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/profile.h"
#include "settings/settings.h"
#include "fuzz/common/scratch_directory.h"

namespace {

std::string profilePath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string dir = fuzz::ScratchDirectory();
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  setenv("XDG_STATE_HOME", "/dev/null/vantrel-fuzz", 1);  // no log written
  std::string config = std::string(dir) + "/vantrel";
  if (std::system(("mkdir -p " + config).c_str()) != 0) std::abort();
  profilePath = config + "/CDPLAYER.INI";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vcddb;
  if (size > 100000) return 0;
  std::FILE* file = std::fopen(profilePath.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  ClearSettings();
  LoadSettings();
  DriverSettings.LOGFILE = 0;
  const Settings& s = DriverSettings;
  // Every text stays in its slot; no text that goes onto the wire holds a
  // control character; the paths are normalised.
  for (const char* text : {s.Path, s.RemoteServer, s.RemoteHTTPServer, s.RemoteHTTPPath, s.RemoteProxyServer,
                           s.EmailServer, s.EmailAddress, s.Domain, s.RepositoryAddress})
    if (strnlen(text, kSettingTextSize) >= kSettingTextSize) __builtin_trap();
  for (const char* text : {s.RemoteServer, s.RemoteHTTPServer, s.RemoteHTTPPath, s.RemoteProxyServer, s.EmailServer,
                           s.EmailAddress, s.Domain, s.RepositoryAddress})
    if (HasControlCharacter(text)) __builtin_trap();
  if (s.RemoteHTTPPath[0] != '\0' && s.RemoteHTTPPath[0] != '/') __builtin_trap();
  std::size_t pathLength = std::strlen(s.Path);
  if (pathLength > 0 && s.Path[pathLength - 1] != '/') __builtin_trap();

  // A key written is the key read next, whatever else the file holds.
  if (!platform::ProfileWriteText("CDDB", "EmailAddress", "me@example.org", "CDPLAYER.INI")) return 0;
  char value[256];
  platform::ProfileReadText("CDDB", "EmailAddress", "<none>", value, sizeof value, "CDPLAYER.INI");
  if (std::strcmp(value, "me@example.org") != 0) __builtin_trap();
  return 0;
}
