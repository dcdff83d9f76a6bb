// The driver's settings, read once at load from the CDDB section of
// CDPLAYER.INI and written back only by the options dialog.
#pragma once
#include <cstdint>
#include <string>

namespace vcddb {

inline constexpr int OPT_AUTO_LOCAL = 1;
inline constexpr int OPT_AUTO_REMOTE = 2;
inline constexpr int OPT_STORE_LOCAL = 4;
inline constexpr int OPT_NO_TRAY = 8;
inline constexpr int OPT_STORE_RESULT = 16;
inline constexpr int OPT_USE_HTTP = 32;
inline constexpr int OPT_USE_PROXY = 64;

inline constexpr int DBTYPE_WINDOWS = 1;
inline constexpr int DBTYPE_UNIX = 2;

inline constexpr int kSettingTextSize = 256;  // 255 characters and the NUL

// Each field bears the name of its profile key.
struct Settings {
  char Path[kSettingTextSize];
  std::int32_t Type;
  std::int32_t Options;
  char RemoteServer[kSettingTextSize];
  std::int32_t RemotePort;
  char RemoteHTTPServer[kSettingTextSize];
  char RemoteHTTPPath[kSettingTextSize];
  char RemoteProxyServer[kSettingTextSize];
  std::int32_t RemoteProxyPort;
  std::int32_t RemoteTimeout;
  char EmailServer[kSettingTextSize];
  char EmailAddress[kSettingTextSize];
  char Domain[kSettingTextSize];
  std::int32_t LOGFILE;
  // The repository's submission mailbox (RCPT TO and the mail's To). Read,
  // never written: like Domain it is set only by editing the profile file.
  char RepositoryAddress[kSettingTextSize];
  // The CDDB protocol level spoken to servers: 1, or 6, at which entries
  // come as UTF-8 (ProtocolLevel).
  std::int32_t ProtocolLevel;
  // How a submission goes: kSubmitByMail or kSubmitByHttp (SubmitMethod);
  // the URL of the HTTP submission, empty for RemoteHTTPServer's
  // kDefaultSubmitPath (SubmitURL, read, never written: it has no control);
  // kSubmitModeTest or kSubmitModeSubmit (SubmitMode), sent with an HTTP
  // submission, so that the service only checks an entry until the user
  // turns that off.
  char SubmitMethod[kSettingTextSize];
  char SubmitURL[kSettingTextSize];
  char SubmitMode[kSettingTextSize];
};

inline constexpr const char* kDefaultRepositoryAddress = "cddb-submit@vantrel.example";

inline constexpr int kProtocolLevelLatin1 = 1;
inline constexpr int kProtocolLevelUtf8 = 6;
inline constexpr const char* kSubmitByMail = "mail";
inline constexpr const char* kSubmitByHttp = "http";
inline constexpr const char* kSubmitModeTest = "test";
inline constexpr const char* kSubmitModeSubmit = "submit";
inline constexpr const char* kDefaultSubmitPath = "/~cddb/submit.cgi";

extern Settings DriverSettings;

inline constexpr const char* kProfileFile = "CDPLAYER.INI";
inline constexpr const char* kProfileSection = "CDDB";

inline constexpr int kKnownServerCount = 11;
inline constexpr int kKnownHTTPServerCount = 2;
extern const char* const KnownServers[kKnownServerCount];
extern const char* const KnownHTTPServers[kKnownHTTPServerCount];

// Zeroes the record (the state at load, before LoadSettings).
void ClearSettings();
// Reads the nineteen keys, then normalises RemoteHTTPPath and Path. A text
// that goes onto the wire (a server, the HTTP path, an address, Domain, the
// submission URL) and holds a control character is refused: the key's
// default is taken in its place and the log says so, naming the key. So is a
// ProtocolLevel other than 1 or 6, a SubmitMethod other than mail or http
// and a SubmitMode other than test or submit (those two are read without
// regard to case). Nothing is shown, since loading runs inside the
// platform's load notification, where no window may appear; the options
// dialog refuses a control character with a box.
void LoadSettings();
// Writes the fifteen keys that the options dialog can change. Returns why
// the profile could not be written, as a sentence for the user, or empty
// text when it was.
std::string SaveSettings();
void WriteIntSetting(const char* section, const char* key, std::int32_t value, const char* file);

// The two normalisations that loading and the options dialog apply: a path of
// the CDDB script begins with "/" and loses one trailing "/"; a database path
// ends with the path separator. Values stay within their 256-byte slots.
void NormaliseHTTPPath(char (&path)[kSettingTextSize]);
void NormaliseDatabasePath(char (&path)[kSettingTextSize]);

// True when text holds a control character (0x01 to 0x1F, or DEL): in a
// setting that goes into a command line, a CR or LF of it would end the
// command and start one of the text's own choosing.
bool HasControlCharacter(const char* text);

// "in the [CDDB] section of" and the profile file's path: where the user
// changes a setting that a reason names.
std::string SettingsPlace();

// True when the settings ask for submission by HTTP, or for the real thing
// rather than the service's test.
bool SubmitsByHttp();
bool SubmitsForReal();

}  // namespace vcddb
