/*
 * Builds the profile's path and finds out, by reading one byte, why an existing profile cannot be
 * read; an empty string means no problem found.
 */
#include "host/settings_view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "settings/settings.h"

namespace vantrel {

std::string ProfileFile() {
  return platform::ConfigDirectory() + platform::kPathSeparator + vcddb::kProfileFile;
}

std::string ProfileProblem(const std::string& file) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status)) return "";
  if (std::filesystem::is_directory(status)) return "it is a directory";
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return std::strerror(errno);
  char byte = 0;
  // An empty file also yields no byte; ferror tells a failed read from that.
  bool failed = std::fread(&byte, 1, 1, in) != 1 && std::ferror(in);
  // Saved first, since fclose may change errno.
  int readError = errno;
  std::fclose(in);
  return failed ? std::strerror(readError) : "";
}

}  // namespace vantrel
