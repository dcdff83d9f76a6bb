// The driver's settings as the host reads them from the profile file, to say
// why a step found or saved nothing and which key to set. The driver reads
// the same file when it loads; the host reads it afresh for every step, so
// that what the options dialog saved counts.
#pragma once
#include <optional>
#include <string>

namespace vantrel {

struct SettingsView {
  std::string file;  // the profile file's full path
  bool fileExists = false;
  int options = 0;
  int type = 0;
  std::string path;  // as the driver uses it: ending in the path separator
  std::optional<std::string> remoteServer, remoteHttpServer, remoteProxyServer;  // none: not in the file
  int remotePort = 0;
};

SettingsView ReadSettingsView();

// Why the profile file cannot be read, or empty when it can (or when there is
// none, which means the defaults as well, but by design).
std::string ProfileProblem(const std::string& file);

// "in the [CDDB] section of FILE", with a note when the file does not exist.
std::string WhereToSet(const SettingsView& settings);

}  // namespace vantrel
