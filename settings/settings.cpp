#include "settings/settings.h"

#include <cstdio>
#include <cstring>

#include "core/fixed_text.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "settings/log.h"

namespace vcddb {

Settings DriverSettings;

// Fixed order, never sorted: entry 1 of each list is the default server, and
// entry 2 of the HTTP list is the host of entry 4 of the CDDBP list.
const char* const KnownServers[kKnownServerCount] = {
    "cddb.vantrel.example",    "us.cddb.vantrel.example", "eu.cddb.vantrel.example",
    "www.cddb.vantrel.example", "ca.cddb.vantrel.example", "de.cddb.vantrel.example",
    "uk.cddb.vantrel.example", "jp.cddb.vantrel.example", "au.cddb.vantrel.example",
    "se.cddb.vantrel.example", "br.cddb.vantrel.example",
};
const char* const KnownHTTPServers[kKnownHTTPServerCount] = {
    "http.cddb.vantrel.example",
    "www.cddb.vantrel.example",
};

namespace {

constexpr int kReadCapacity = 255;  // so at most 254 characters of a value are taken

void ReadText(const char* key, const char* defaultText, char (&field)[kSettingTextSize]) {
  platform::ProfileReadText(kProfileSection, key, defaultText, field, kReadCapacity, kProfileFile);
}

// A text that goes onto the wire: with a control character in it, the
// default instead.
void ReadWireText(const char* key, const char* defaultText, char (&field)[kSettingTextSize]) {
  ReadText(key, defaultText, field);
  if (!HasControlCharacter(field)) return;
  WriteLog("Setting %s refused: it holds a control character; the default is used", key);
  std::snprintf(field, sizeof field, "%s", defaultText);
}

std::int32_t ReadInt(const char* key, int defaultValue) {
  return platform::ProfileReadInt(kProfileSection, key, defaultValue, kProfileFile);
}

// One of two words, compared without regard to case and kept as spelt here;
// anything else is refused with a log line, and the first, the default,
// taken.
void ReadChoice(const char* key, const char* first, const char* second, char (&field)[kSettingTextSize]) {
  ReadText(key, first, field);
  for (const char* word : {first, second}) {
    if (EqualNoCase(field, word)) {
      CopyToSlot(field, word);
      return;
    }
  }
  WriteLog("Setting %s refused: it is neither %s nor %s; %s is used", key, first, second, first);
  CopyToSlot(field, first);
}

void WriteText(const char* key, const char* value) {
  platform::ProfileWriteText(kProfileSection, key, value, kProfileFile);
}

}  // namespace

bool HasControlCharacter(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p)
    if (*p < 0x20 || *p == 0x7F) return true;
  return false;
}

void ClearSettings() { std::memset(&DriverSettings, 0, sizeof DriverSettings); }

void NormaliseHTTPPath(char (&path)[kSettingTextSize]) {
  std::size_t length = std::strlen(path);
  if (length == 0) return;
  if (path[0] != '/') {
    // A 255-character value loses its last character to make room for the "/".
    std::size_t kept = length < kSettingTextSize - 2 ? length : kSettingTextSize - 2;
    std::memmove(path + 1, path, kept);
    path[0] = '/';
    length = kept + 1;
    path[length] = '\0';
  }
  if (path[length - 1] == '/') path[length - 1] = '\0';
}

void NormaliseDatabasePath(char (&path)[kSettingTextSize]) {
  std::size_t length = std::strlen(path);
  if (length == 0 || path[length - 1] == platform::kPathSeparator) return;
  // A 255-character value gives up its last character to the separator.
  if (length > kSettingTextSize - 2) length = kSettingTextSize - 2;
  path[length] = platform::kPathSeparator;
  path[length + 1] = '\0';
}

void LoadSettings() {
  Settings& s = DriverSettings;
  s.LOGFILE = ReadInt("LOGFILE", 0);
  ReadText("Path", "", s.Path);
  s.Type = ReadInt("Type", 0);
  s.Options = ReadInt("Options", 0);
  ReadWireText("RemoteServer", KnownServers[0], s.RemoteServer);
  ReadWireText("RemoteHTTPServer", KnownHTTPServers[0], s.RemoteHTTPServer);
  ReadWireText("RemoteHTTPPath", "/~cddb/cddb.cgi", s.RemoteHTTPPath);
  ReadWireText("RemoteProxyServer", "", s.RemoteProxyServer);
  ReadWireText("EmailServer", "", s.EmailServer);
  ReadWireText("EmailAddress", "", s.EmailAddress);
  ReadWireText("Domain", "", s.Domain);
  s.RemotePort = ReadInt("RemotePort", 888);
  s.RemoteProxyPort = ReadInt("RemoteProxyPort", 0);
  s.RemoteTimeout = ReadInt("RemoteTimeout", 30);
  ReadWireText("RepositoryAddress", kDefaultRepositoryAddress, s.RepositoryAddress);
  s.ProtocolLevel = ReadInt("ProtocolLevel", kProtocolLevelLatin1);
  if (s.ProtocolLevel != kProtocolLevelLatin1 && s.ProtocolLevel != kProtocolLevelUtf8) {
    WriteLog("Setting ProtocolLevel refused: %d is neither 1 nor 6; 1 is used", s.ProtocolLevel);
    s.ProtocolLevel = kProtocolLevelLatin1;
  }
  ReadChoice("SubmitMethod", kSubmitByMail, kSubmitByHttp, s.SubmitMethod);
  ReadWireText("SubmitURL", "", s.SubmitURL);
  ReadChoice("SubmitMode", kSubmitModeTest, kSubmitModeSubmit, s.SubmitMode);
  NormaliseHTTPPath(s.RemoteHTTPPath);
  NormaliseDatabasePath(s.Path);
}

void WriteIntSetting(const char* section, const char* key, std::int32_t value, const char* file) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  platform::ProfileWriteText(section, key, text, file);
}

void SaveSettings() {
  const Settings& s = DriverSettings;
  WriteText("PATH", s.Path);
  WriteIntSetting(kProfileSection, "TYPE", s.Type, kProfileFile);
  WriteIntSetting(kProfileSection, "OPTIONS", s.Options, kProfileFile);
  WriteText("RemoteServer", s.RemoteServer);
  WriteText("RemoteHTTPServer", s.RemoteHTTPServer);
  WriteText("RemoteHTTPPath", s.RemoteHTTPPath);
  WriteText("RemoteProxyServer", s.RemoteProxyServer);
  WriteText("EmailServer", s.EmailServer);
  WriteText("EmailAddress", s.EmailAddress);
  WriteIntSetting(kProfileSection, "RemotePort", s.RemotePort, kProfileFile);
  WriteIntSetting(kProfileSection, "RemoteProxyPort", s.RemoteProxyPort, kProfileFile);
  WriteIntSetting(kProfileSection, "RemoteTimeout", s.RemoteTimeout, kProfileFile);
  WriteIntSetting(kProfileSection, "ProtocolLevel", s.ProtocolLevel, kProfileFile);
  WriteText("SubmitMethod", s.SubmitMethod);
  WriteText("SubmitMode", s.SubmitMode);
}

bool SubmitsByHttp() { return std::strcmp(DriverSettings.SubmitMethod, kSubmitByHttp) == 0; }

bool SubmitsForReal() { return std::strcmp(DriverSettings.SubmitMode, kSubmitModeSubmit) == 0; }

std::string SettingsPlace() {
  return std::string("in the [") + kProfileSection + "] section of " + platform::ConfigDirectory() +
         platform::kPathSeparator + kProfileFile;
}

}  // namespace vcddb
