#include "host/settings_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/profile.h"
#include "settings/settings.h"

namespace vantrel {

namespace {

// A default no profile value can hold: it tells a missing key from one set.
constexpr const char* kMissing = "\x01";

std::optional<std::string> Text(const platform::ProfileReading& profile, const char* key) {
  char value[1024];
  profile.ReadText(vcddb::kProfileSection, key, kMissing, value, sizeof value);
  if (std::strcmp(value, kMissing) == 0) return std::nullopt;
  return std::string(value);
}

}  // namespace

SettingsView ReadSettingsView() {
  SettingsView s;
  s.file = platform::ConfigDirectory() + platform::kPathSeparator + vcddb::kProfileFile;
  std::error_code error;
  s.fileExists = std::filesystem::exists(s.file, error);
  const platform::ProfileReading profile(vcddb::kProfileFile);
  s.options = profile.ReadInt(vcddb::kProfileSection, "Options", 0);
  s.type = profile.ReadInt(vcddb::kProfileSection, "Type", 0);
  s.path = Text(profile, "Path").value_or("");
  if (!s.path.empty() && s.path.back() != platform::kPathSeparator) s.path += platform::kPathSeparator;
  s.remoteServer = Text(profile, "RemoteServer");
  s.remoteHttpServer = Text(profile, "RemoteHTTPServer");
  s.remoteProxyServer = Text(profile, "RemoteProxyServer");
  s.remotePort = profile.ReadInt(vcddb::kProfileSection, "RemotePort", 888);
  return s;
}

std::string ProfileProblem(const std::string& file) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status)) return "";
  if (std::filesystem::is_directory(status)) return "it is a directory";
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return std::strerror(errno);
  char byte = 0;
  bool failed = std::fread(&byte, 1, 1, in) != 1 && std::ferror(in);
  int readError = errno;
  std::fclose(in);
  return failed ? std::strerror(readError) : "";
}

std::string WhereToSet(const SettingsView& settings) {
  return "in the [CDDB] section of " + settings.file + (settings.fileExists ? "" : ", a file still to be made");
}

}  // namespace vantrel
