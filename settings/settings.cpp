#include "settings/settings.h"

#include <cstdio>
#include <cstring>

#include "core/fixed_text.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "settings/log.h"

namespace vcddb {

// WriteLog takes its on/off switch from here too, so logging follows whatever LOGFILE holds at
// that moment.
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

// The profile as LoadSettings reads it: the file read once for all the keys.
class SettingsReader {
 public:
  SettingsReader() : profile_(kProfileFile) {}

  void Text(const char* key, const char* defaultText, char (&field)[kSettingTextSize]) const {
    profile_.ReadText(kProfileSection, key, defaultText, field, kReadCapacity);
  }

  // A text that goes onto the wire: with a control character in it, the
  // default instead.
  void WireText(const char* key, const char* defaultText, char (&field)[kSettingTextSize]) const {
    Text(key, defaultText, field);
    if (!HasControlCharacter(field)) return;
    WriteLog("Setting %s refused: it holds a control character; the default is used", key);
    std::snprintf(field, sizeof field, "%s", defaultText);
  }

  std::int32_t Int(const char* key, int defaultValue) const {
    return profile_.ReadInt(kProfileSection, key, defaultValue);
  }

  // One of two words, compared without regard to case and kept as spelt
  // here; anything else is refused with a log line, and the first, the
  // default, taken.
  void Choice(const char* key, const char* first, const char* second, char (&field)[kSettingTextSize]) const {
    Text(key, first, field);
    for (const char* word : {first, second}) {
      if (EqualNoCase(field, word)) {
        CopyToSlot(field, word);
        return;
      }
    }
    WriteLog("Setting %s refused: it is neither %s nor %s; %s is used", key, first, second, first);
    CopyToSlot(field, first);
  }

 private:
  platform::ProfileReading profile_;
};

struct IntText {
  explicit IntText(std::int32_t value) { std::snprintf(text, sizeof text, "%d", value); }
  char text[16];
};

}  // namespace

bool HasControlCharacter(const char* text) {
  // The bytes are compared as unsigned: where char is signed, an accented letter such as 0xE9
  // would be negative, fall below 0x20 and be refused. Tab, CR and LF count as control characters;
  // a blank, 0x20, does not.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p)
    if (*p < 0x20 || *p == 0x7F) return true;
  return false;
}

// Leaves texts empty and numbers 0, which are not the defaults of LoadSettings: RemotePort becomes
// 0, not 888. Settings must stay plain data for this; a member such as std::string would be
// corrupted.
void ClearSettings() { std::memset(&DriverSettings, 0, sizeof DriverSettings); }

// Gives a path a leading "/" and takes one trailing "/" away: "cddb/cddb.cgi/" becomes
// "/cddb/cddb.cgi". An empty path stays empty, and "/" alone becomes empty.
void NormaliseHTTPPath(char (&path)[kSettingTextSize]) {
  std::size_t length = std::strlen(path);
  if (length == 0) return;
  if (path[0] != '/') {
    // A 255-character value loses its last character to make room for the "/".
    std::size_t kept = length < kSettingTextSize - 2 ? length : kSettingTextSize - 2;
    // Source and target overlap by all but one byte, hence memmove. The old terminator is not
    // moved along, so a new one is written below.
    std::memmove(path + 1, path, kept);
    path[0] = '/';
    length = kept + 1;
    path[length] = '\0';
  }
  // This comes after the "/" is put in front, so length is at least 1 here and the index cannot
  // run below the buffer.
  if (path[length - 1] == '/') path[length - 1] = '\0';
}

// Makes sure a directory ends in the separator, so that a name can be appended directly. An empty
// path is left alone; with a separator added it would name the root directory instead of no
// directory. A second call changes nothing.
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
  const SettingsReader read;
  s.LOGFILE = read.Int("LOGFILE", 0);
  read.Text("Path", "", s.Path);
  s.Type = read.Int("Type", 0);
  s.Options = read.Int("Options", 0);
  read.WireText("RemoteServer", KnownServers[0], s.RemoteServer);
  read.WireText("RemoteHTTPServer", KnownHTTPServers[0], s.RemoteHTTPServer);
  read.WireText("RemoteHTTPPath", "/~cddb/cddb.cgi", s.RemoteHTTPPath);
  read.WireText("RemoteProxyServer", "", s.RemoteProxyServer);
  read.WireText("EmailServer", "", s.EmailServer);
  read.WireText("EmailAddress", "", s.EmailAddress);
  read.WireText("Domain", "", s.Domain);
  s.RemotePort = read.Int("RemotePort", 888);
  s.RemoteProxyPort = read.Int("RemoteProxyPort", 0);
  s.RemoteTimeout = read.Int("RemoteTimeout", 30);
  read.WireText("RepositoryAddress", kDefaultRepositoryAddress, s.RepositoryAddress);
  s.ProtocolLevel = read.Int("ProtocolLevel", kProtocolLevelLatin1);
  if (s.ProtocolLevel != kProtocolLevelLatin1 && s.ProtocolLevel != kProtocolLevelUtf8) {
    WriteLog("Setting ProtocolLevel refused: %d is neither 1 nor 6; 1 is used", s.ProtocolLevel);
    s.ProtocolLevel = kProtocolLevelLatin1;
  }
  read.Choice("SubmitMethod", kSubmitByMail, kSubmitByHttp, s.SubmitMethod);
  read.WireText("SubmitURL", "", s.SubmitURL);
  read.Choice("SubmitMode", kSubmitModeTest, kSubmitModeSubmit, s.SubmitMode);
  NormaliseHTTPPath(s.RemoteHTTPPath);
  NormaliseDatabasePath(s.Path);
}

void WriteIntSetting(const char* section, const char* key, std::int32_t value, const char* file) {
  platform::ProfileWriteText(section, key, IntText(value).text, file);
}

std::string SaveSettings() {
  const Settings& s = DriverSettings;
  const IntText type(s.Type), options(s.Options), port(s.RemotePort), proxyPort(s.RemoteProxyPort),
      timeout(s.RemoteTimeout), level(s.ProtocolLevel);
  // One replacement of the file for all of them: a crash cannot leave a new
  // server with the old port.
  const platform::ProfileValue values[] = {
      {"PATH", s.Path},
      {"TYPE", type.text},
      {"OPTIONS", options.text},
      {"RemoteServer", s.RemoteServer},
      {"RemoteHTTPServer", s.RemoteHTTPServer},
      {"RemoteHTTPPath", s.RemoteHTTPPath},
      {"RemoteProxyServer", s.RemoteProxyServer},
      {"EmailServer", s.EmailServer},
      {"EmailAddress", s.EmailAddress},
      {"RemotePort", port.text},
      {"RemoteProxyPort", proxyPort.text},
      {"RemoteTimeout", timeout.text},
      {"ProtocolLevel", level.text},
      {"SubmitMethod", s.SubmitMethod},
      {"SubmitMode", s.SubmitMode},
  };
  std::string why;
  if (platform::ProfileWriteTexts(kProfileSection, values, kProfileFile, &why)) return {};
  WriteLog("Failed to write the settings to %s", kProfileFile);
  return std::string("the settings could not be written to ") + kProfileFile + ": " + why;
}

bool SubmitsByHttp() { return std::strcmp(DriverSettings.SubmitMethod, kSubmitByHttp) == 0; }

bool SubmitsForReal() { return std::strcmp(DriverSettings.SubmitMode, kSubmitModeSubmit) == 0; }

std::string SettingsPlace() {
  return std::string("in the [") + kProfileSection + "] section of " + platform::ConfigDirectory() +
         platform::kPathSeparator + kProfileFile;
}

}  // namespace vcddb
