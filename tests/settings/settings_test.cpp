// Settings read at load and written by the options dialog, on real profile files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"

namespace vcddb::test {
namespace {

// Attaches the driver to a real profile file and compares the fields of DriverSettings, the log
// and the file with what is expected. Attach with lines gives the profile those lines; without
// lines it reads the profile as it stands, which is how the tests read back what SaveSettings
// wrote. Table-driven tests detach after a case so that the next Attach loads again.
// DriverSettings is global and writable, so a test changes its fields directly, in place of the
// dialog, before it saves.
class SettingsTest : public DriverTest {};

TEST_F(SettingsTest, DefaultsWithoutAProfile) {
  Attach();
  const Settings& s = DriverSettings;
  EXPECT_STREQ(s.Path, "");
  EXPECT_EQ(s.Type, 0);
  EXPECT_EQ(s.Options, 0);
  EXPECT_STREQ(s.RemoteServer, KnownServers[0]);
  EXPECT_EQ(s.RemotePort, 888);
  EXPECT_STREQ(s.RemoteHTTPServer, KnownHTTPServers[0]);
  EXPECT_STREQ(s.RemoteHTTPPath, "/~cddb/cddb.cgi");
  EXPECT_STREQ(s.RemoteProxyServer, "");
  EXPECT_EQ(s.RemoteProxyPort, 0);
  EXPECT_EQ(s.RemoteTimeout, 30);
  EXPECT_STREQ(s.EmailServer, "");
  EXPECT_STREQ(s.EmailAddress, "");
  EXPECT_STREQ(s.Domain, "");
  EXPECT_EQ(s.LOGFILE, 0);
  EXPECT_STREQ(s.RepositoryAddress, "cddb-submit@vantrel.example");
  EXPECT_EQ(s.ProtocolLevel, 1);
  EXPECT_STREQ(s.SubmitMethod, "mail");
  EXPECT_STREQ(s.SubmitURL, "");
  EXPECT_STREQ(s.SubmitMode, "test");
  // Loading the defaults must not create a profile as a side effect.
  EXPECT_FALSE(FileExists(dir.ProfilePath()));
}

// The settings of today's CDDB service: a value they do not know is
// refused at load, logged, and the default taken.
TEST_F(SettingsTest, ProtocolLevelAndSubmissionSettings) {
  // One profile line per case, with the field's text after the load and the first log message
  // expected. An accepted word is stored in lower case: HTTP becomes http. An empty SubmitMethod
  // is refused like an unknown word and does not pass as a missing key.
  struct Case {
    std::string line;
    std::string value;  // what the field holds after the load
    const char* log;    // nullptr: nothing refused
  } cases[] = {
      {"ProtocolLevel=6", "6", nullptr},
      {"ProtocolLevel=1", "1", nullptr},
      {"ProtocolLevel=5", "1", "Setting ProtocolLevel refused: 5 is neither 1 nor 6; 1 is used"},
      {"ProtocolLevel=-6", "1", "Setting ProtocolLevel refused: -6 is neither 1 nor 6; 1 is used"},
      {"SubmitMethod=http", "http", nullptr},
      {"SubmitMethod=HTTP", "http", nullptr},
      {"SubmitMethod=Mail", "mail", nullptr},
      {"SubmitMethod=smtp", "mail", "Setting SubmitMethod refused: it is neither mail nor http; mail is used"},
      {"SubmitMethod=", "mail", "Setting SubmitMethod refused: it is neither mail nor http; mail is used"},
      {"SubmitMode=submit", "submit", nullptr},
      {"SubmitMode=Test", "test", nullptr},
      {"SubmitMode=yes", "test", "Setting SubmitMode refused: it is neither test nor submit; test is used"},
      {"SubmitURL=http://cddb.test:8080/~cddb/submit.cgi", "http://cddb.test:8080/~cddb/submit.cgi", nullptr},
      {"SubmitURL=http://cddb.test/x\tHost: other.test", "",
       "Setting SubmitURL refused: it holds a control character; the default is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The log is appended to, so it is removed here; otherwise its first message would be that of
    // an earlier case.
    std::remove(dir.LogPath().c_str());
    Attach({c.line, "LOGFILE=1"});
    const Settings& s = DriverSettings;
    const std::string key = c.line.substr(0, c.line.find('='));
    // The key before the '=' picks the field to compare, with the numeric level turned into text
    // so that one comparison serves the whole table.
    std::string value = key == "ProtocolLevel" ? std::to_string(s.ProtocolLevel)
                        : key == "SubmitMethod"  ? s.SubmitMethod
                        : key == "SubmitMode"    ? s.SubmitMode
                                                 : s.SubmitURL;
    std::vector<std::string> log = LogMessages();
    EXPECT_EQ(value, c.value);
    // The refusal, if any, comes before the start banner's rule.
    EXPECT_EQ(log.empty() ? "" : log.front(), c.log != nullptr ? c.log : std::string(104, '-'));
    DetachDriver();
  }
}

TEST_F(SettingsTest, TheDialogsNewKeysAreWrittenAndSubmitUrlIsNot) {
  Attach({"SubmitURL=http://cddb.test/submit.cgi"});
  Settings& s = DriverSettings;
  s.ProtocolLevel = 6;
  std::strcpy(s.SubmitMethod, "http");
  std::strcpy(s.SubmitMode, "submit");
  // Changed in memory only to show that the save leaves this key alone: the profile must still
  // hold the URL it was loaded with.
  std::strcpy(s.SubmitURL, "http://other.test/");
  SaveSettings();
  // Line ends as the platform's profile functions write them.
  std::string after;
  // Carriage returns are dropped so that the searches below, which end in \n, hold for both kinds
  // of line end.
  for (char c : ReadFile(dir.ProfilePath()))
    if (c != '\r') after += c;
  for (const char* line : {"ProtocolLevel=6\n", "SubmitMethod=http\n", "SubmitMode=submit\n",
                           "SubmitURL=http://cddb.test/submit.cgi\n"})
    EXPECT_NE(after.find(line), std::string::npos) << line << after;
  EXPECT_EQ(after.find("other.test"), std::string::npos) << after;
  DetachDriver();
  // No lines are given, so these values can come only from what SaveSettings wrote.
  Attach();
  EXPECT_EQ(DriverSettings.ProtocolLevel, 6);
  EXPECT_STREQ(DriverSettings.SubmitMethod, "http");
  EXPECT_STREQ(DriverSettings.SubmitMode, "submit");
}

// A text that goes onto the wire and holds a control character is refused at
// load: the default is taken and the log names the key. Other texts, and
// 8-bit letters, are read as they are.
TEST_F(SettingsTest, ControlCharactersInWireSettingsAreRefusedAtLoad) {
  // Each case points at the live field in DriverSettings, which is read after the load. A literal
  // such as "\x01" "db" is in two pieces because a hex escape swallows all hex digits that follow
  // it, here the d and the b. Path is the case that keeps its control character: it names a local
  // directory and does not go onto the wire.
  struct Case {
    std::string line;
    char (*field)[kSettingTextSize];
    std::string value;  // what the field holds after the load
    bool refused;
  } cases[] = {
      {"EmailAddress=me@example.org>\rRCPT TO:<victim@evil.example>", &DriverSettings.EmailAddress, "", true},
      {"EmailAddress=me\x01@example.org", &DriverSettings.EmailAddress, "", true},
      {"Domain=example.org\x1b[2J", &DriverSettings.Domain, "", true},
      {"RemoteServer=cddb.test\tquit", &DriverSettings.RemoteServer, KnownServers[0], true},
      {"RemoteHTTPServer=www.cddb.test\x7f", &DriverSettings.RemoteHTTPServer, KnownHTTPServers[0], true},
      {"RemoteHTTPPath=/cddb.cgi\x0bx", &DriverSettings.RemoteHTTPPath, "/~cddb/cddb.cgi", true},
      {"RemoteProxyServer=proxy\x02.test", &DriverSettings.RemoteProxyServer, "", true},
      {"EmailServer=mail\x1f.test", &DriverSettings.EmailServer, "", true},
      {"RepositoryAddress=cddb@x.example\x01", &DriverSettings.RepositoryAddress, "cddb-submit@vantrel.example", true},
      {"EmailAddress=j\xf6rg@example.org", &DriverSettings.EmailAddress, "j\xf6rg@example.org", false},
      {"Path=/srv/cd\x01" "db", &DriverSettings.Path, std::string("/srv/cd\x01" "db") + platform::kPathSeparator, false},
      {"RepositoryAddress=submit@cddb.test", &DriverSettings.RepositoryAddress, "submit@cddb.test", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Removed for each case, since the refusal is looked for in the first message.
    std::remove(dir.LogPath().c_str());
    Attach({c.line, "LOGFILE=1"});
    const std::string key = c.line.substr(0, c.line.find('='));
    std::vector<std::string> log = LogMessages();
    bool logged = !log.empty() &&
                  log.front() == "Setting " + key + " refused: it holds a control character; the default is used";
    // On Windows the system reads the profile and decides where a line ends.
#ifdef _WIN32
    if (c.line.find('\r') != std::string::npos) {
      // No exact value is expected here. What must hold is that neither a control character nor
      // the text after the carriage return reaches the field.
      EXPECT_FALSE(HasControlCharacter(*c.field));
      EXPECT_EQ(std::string(*c.field).find("RCPT"), std::string::npos);
      DetachDriver();
      continue;
    }
#endif
    EXPECT_EQ(std::string(*c.field), c.value);
    EXPECT_EQ(logged, c.refused);
    DetachDriver();
  }
}

TEST_F(SettingsTest, TheRepositoryAddressIsReadAndNeverWritten) {
  Attach({"RepositoryAddress=submit@cddb.test"});
  EXPECT_STREQ(DriverSettings.RepositoryAddress, "submit@cddb.test");
  std::strcpy(DriverSettings.RepositoryAddress, "other@cddb.test");
  SaveSettings();
  std::string after = ReadFile(dir.ProfilePath());
  EXPECT_NE(after.find("RepositoryAddress=submit@cddb.test"), std::string::npos) << after;
  EXPECT_EQ(after.find("other@cddb.test"), std::string::npos) << after;
}

TEST_F(SettingsTest, PathsAreNormalisedAtLoad) {
  // A database path gains a trailing separator unless it is empty or has one. An HTTP path gains a
  // leading slash and loses one trailing slash: "cgi-bin/cddb.cgi/" becomes "/cgi-bin/cddb.cgi",
  // and "/" becomes empty. A key that is present but empty stays empty and does not take the
  // default, as RemoteHTTPPath= shows.
  struct Case {
    const char* line;
    const char* path;
    const char* httpPath;
  } cases[] = {
      {"Path=/srv/cddb", "/srv/cddb/", "/~cddb/cddb.cgi"},
      {"Path=/srv/cddb/", "/srv/cddb/", "/~cddb/cddb.cgi"},
      {"Path=", "", "/~cddb/cddb.cgi"},
      {"RemoteHTTPPath=cgi-bin/cddb.cgi/", "", "/cgi-bin/cddb.cgi"},
      {"RemoteHTTPPath=/", "", ""},
      {"RemoteHTTPPath=", "", ""},
      {"RemoteHTTPPath=//", "", "/"},  // only one trailing slash goes
  };
  for (const Case& c : cases) {
    Attach({c.line});
    EXPECT_STREQ(DriverSettings.Path, c.path) << c.line;
    EXPECT_STREQ(DriverSettings.RemoteHTTPPath, c.httpPath) << c.line;
    DetachDriver();
  }
}

TEST_F(SettingsTest, LongValuesAreCutTo254Characters) {
  // Both values are longer than a slot. They are cut at load, before the separator is appended, so
  // the path ends up at 254 + 1 = 255 characters.
  std::string server(300, 's');
  Attach({"RemoteServer=" + server, "Path=" + std::string(300, 'p')});
  EXPECT_EQ(std::string(DriverSettings.RemoteServer), std::string(254, 's'));
  // 254 characters and the appended separator still fit the slot.
  EXPECT_EQ(std::string(DriverSettings.Path), std::string(254, 'p') + "/");
}

TEST_F(SettingsTest, NormalisationOfA255CharacterValueStaysInItsSlot) {
  // Filled to 255 characters and the terminating NUL, one more than a load lets through, so there
  // is no room to append. The separator has to replace the last character, at index 254, and the
  // length stays 255.
  char path[kSettingTextSize];
  std::memset(path, 'p', 255);
  path[255] = '\0';
  NormaliseDatabasePath(path);
  EXPECT_EQ(std::strlen(path), 255u);
  EXPECT_EQ(path[254], '/');
  char http[kSettingTextSize];
  std::memset(http, 'h', 255);
  http[255] = '\0';
  // The leading slash shifts the text right by one, so the last character has to go to keep the
  // length at 255.
  NormaliseHTTPPath(http);
  EXPECT_EQ(std::strlen(http), 255u);
  EXPECT_EQ(http[0], '/');
}

TEST_F(SettingsTest, AnyNonZeroLogfileTurnsTheLogOn) {
  Attach({"LOGFILE=2"});
  // The file exists straight after the attach, without a WriteLog here, because the driver's start
  // banner goes to the log.
  EXPECT_TRUE(FileExists(dir.LogPath()));
}

TEST_F(SettingsTest, KnownServerLists) {
  // The set merges equal names, so a duplicate in the list would bring the size below the number
  // of entries.
  std::set<std::string> unique(KnownServers, KnownServers + kKnownServerCount);
  EXPECT_EQ(unique.size(), 11u);
  EXPECT_STREQ(KnownHTTPServers[1], KnownServers[3]);
  EXPECT_STRNE(KnownHTTPServers[0], KnownHTTPServers[1]);
}

TEST_F(SettingsTest, SaveKeepsTheHostsSectionsAndIsReadBack) {
  // The section is "[cddb]" and the key "Path", while the driver writes "PATH": names must match
  // whatever their case, or a second section or key would appear. The text around the section,
  // with its comment, blank lines and "WindowX = 10" spacing, is there to show that it survives.
  const std::string host =
      "; the player's own settings\r\n"
      "[Vantrel CD Player]\r\n"
      "WindowX = 10\r\n"
      "\r\n"
      "[cddb]\r\n"
      "Path=/old\r\n"
      "LOGFILE=0\r\n"
      "Domain=example.org\r\n"
      "Unknown=kept\r\n"
      "\r\n"
      "[Discs]\r\n"
      "0d012c02=Played\r\n";
  WriteFile(dir.ProfilePath(), host);
  Attach();
  Settings& s = DriverSettings;
  std::strcpy(s.Path, "/srv/cddb/");
  s.Type = 2;
  s.Options = 3;
  // A negative port checks that the number is written and read back with its sign.
  s.RemotePort = -1;
  std::strcpy(s.EmailAddress, "me@example.org");
  SaveSettings();
  std::string after = ReadFile(dir.ProfilePath());
  // The host's sections, the comment, and the keys never written are byte for byte as they were.
  EXPECT_EQ(after.substr(0, after.find("[cddb]")), host.substr(0, host.find("[cddb]")));
  // New keys must go in before the blank line that ends the section, so that line and [Discs]
  // still follow unchanged.
  EXPECT_EQ(after.substr(after.find("\r\n\r\n[Discs]")), "\r\n\r\n[Discs]\r\n0d012c02=Played\r\n");
  EXPECT_NE(after.find("PATH=/srv/cddb/\r\n"), std::string::npos);
  // PATH has replaced the old line; a new line beside it would leave two values for one key.
  EXPECT_EQ(after.find("Path=/old"), std::string::npos);
  EXPECT_NE(after.find("OPTIONS=3\r\n"), std::string::npos);
  EXPECT_NE(after.find("RemotePort=-1\r\n"), std::string::npos);
  // Unknown still follows Domain directly, so keys that the save does not write keep their place
  // and order.
  EXPECT_NE(after.find("Domain=example.org\r\nUnknown=kept\r\n"), std::string::npos);
  EXPECT_EQ(after.find("LOGFILE=0\r\n") != std::string::npos, true);
  // The first and the last occurrence are the same, so the key is there once.
  EXPECT_EQ(after.find("Domain=") , after.rfind("Domain="));
  DetachDriver();
  Attach();
  EXPECT_EQ(DriverSettings.Options, 3);
  EXPECT_EQ(DriverSettings.Type, 2);
  EXPECT_EQ(DriverSettings.RemotePort, -1);
  EXPECT_STREQ(DriverSettings.Path, "/srv/cddb/");
  EXPECT_STREQ(DriverSettings.Domain, "example.org");
}

TEST_F(SettingsTest, WriteIntSettingWritesPlainDecimal) {
  for (int value : {0, 7, -42, 2147483647}) {
    WriteIntSetting("CDDB", "RemoteTimeout", value, "CDPLAYER.INI");
    std::string text = ReadFile(dir.ProfilePath());
    // The whole file is compared: each write replaces the previous value, so one line remains,
    // even when the text grows from "-42" to "2147483647".
    EXPECT_EQ(text, "[CDDB]\nRemoteTimeout=" + std::to_string(value) + "\n");
  }
}

}  // namespace
}  // namespace vcddb::test
