// A fresh directory per test, with the configuration and state directories
// of the platform pointed into it.
#pragma once
#include <string>

namespace vcddb::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // $XDG_CONFIG_HOME/vantrel and $XDG_STATE_HOME/vantrel as the platform sees them.
  std::string ConfigDir() const { return path_ + "/config/vantrel"; }
  std::string StateDir() const { return path_ + "/state/vantrel"; }
  std::string ProfilePath() const { return ConfigDir() + "/CDPLAYER.INI"; }
  std::string LogPath() const { return StateDir() + "/V_CDDB.LOG"; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// Makes the directory and its parents.
void MakeDirs(const std::string& path);
// The number of open file descriptors of this process.
int OpenDescriptorCount();

}  // namespace vcddb::test
