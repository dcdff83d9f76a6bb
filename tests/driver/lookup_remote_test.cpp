// The lookup sequence against a scripted CDDB server on loopback: what the
// record holds after a remote query that ends early, or that follows a local
// miss. Apart from the other lookup tests, since the scripted server needs
// POSIX sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/lookup.h"
#include "driver/vcddb.h"
#include "platform/files.h"
#include "platform/net.h"
#include "tests/remote/script_server.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"
#include "platform/testing/seams.h"

namespace vcddb::test {
namespace {

class LookupRemoteTest : public DriverTest {
 protected:
  void StageDisc(const char* discId, int tracks) {
    DiscToc.trackCount = tracks;
    std::snprintf(DiscToc.discId, sizeof DiscToc.discId, "%s", discId);
  }

  // A CDDBP dialogue whose query finds 0d012c02 in jazz, and its entry.
  static std::vector<Conversation> JazzHit() {
    return {{Send("201 cddb.test ready\r\n"), ReadLine(), Send("200 hello\r\n"), ReadLine(),
             Send("200 jazz 0d012c02 Ann / Songs\r\n"), ReadLine(),
             Send("210 jazz 0d012c02 entry follows\r\n# xmcd\r\nDISCID=0d012c02\r\n"
                  "DTITLE=Ann / Songs\r\nTTITLE0=One\r\n.\r\n"),
             ReadLine()}};
  }
};

TEST_F(LookupRemoteTest, AReadCutShortLeavesNothingOfItsEntry) {
  // The server answers the query with an exact match, sends half the entry
  // and goes silent: a miss, and the record holds nothing of the half entry.
  InstallTestResolver();
  ScriptServer server({{Send("201 cddb.test ready\r\n"), ReadLine(), Send("200 hello\r\n"), ReadLine(),
                        Send("200 rock 0d012c02 Ann / Songs\r\n"), ReadLine(),
                        Send("210 rock 0d012c02 entry follows\r\n# xmcd\r\n# Revision: 7\r\n"
                             "DISCID=0d012c02\r\nDTITLE=Ann / Son\r\nTTITLE0=Half\r\nEXTD=x\r\n"
                             "PLAYORDER=1\r\n")}});
  Attach({"Options=0", "RemoteTimeout=1", "RemoteServer=cddb.test", "RemotePort=" + std::to_string(server.port())});
  StageDisc("0d012c02", 2);
  EXPECT_EQ(DBInternetGet(), 0);
  server.Stop();
  platform::SetResolverHook(nullptr);
  EXPECT_EQ(entryFound, 0);
  EXPECT_FALSE(DiscRecord.artist.has_value());
  EXPECT_FALSE(DiscRecord.title.has_value());
  EXPECT_FALSE(DiscRecord.playOrder.has_value());
  EXPECT_FALSE(DiscRecord.discExtra.has_value());
  EXPECT_EQ(DiscRecord.revision, 0);
  EXPECT_STREQ(DiscRecord.category, "");
  EXPECT_EQ(DiscRecord.discIds.value_or(""), "0d012c02");
  EXPECT_EQ(DiscRecord.trackCount, 2);
  ASSERT_EQ(DiscRecord.trackTitles.size(), 2u);
  EXPECT_FALSE(DiscRecord.trackTitles[0].has_value());
  ASSERT_EQ(DiscRecord.trackExtras.size(), 2u);
  char key[] = "ARTIST";
  char buffer[64] = "garbage";
  DBGetInfo(0, key, buffer);
  EXPECT_STREQ(buffer, "");
}

TEST_F(LookupRemoteTest, ARemoteHitKeepsNothingOfTheLocalMiss) {
  // The range file holds another disc's entry, whose comment lines the local
  // query read on its way; the server's entry has none of its own.
  const std::string db = dir.path() + "/db";
  MakeDirs(db + "/rock");
  WriteFile(db + "/rock/00to1f",
            "#FILENAME=0a11c203\n# xmcd\n# Revision: 9\n# Submitted via: Other 2.0\n"
            "DISCID=0a11c203\nDTITLE=Someone / Else\n");
  InstallTestResolver();
  ScriptServer server(JazzHit());
  Attach({"Path=" + db, "Type=1", "Options=3", "RemoteTimeout=1", "RemoteServer=cddb.test",
          "RemotePort=" + std::to_string(server.port())});
  StageDisc("0d012c02", 2);
  EXPECT_EQ(LookupDisc(true), 1);
  server.Stop();
  platform::SetResolverHook(nullptr);
  EXPECT_EQ(entryFound, 1);
  EXPECT_EQ(*DiscRecord.artist, "Ann");
  EXPECT_STREQ(DiscRecord.category, "jazz");
  EXPECT_EQ(DiscRecord.revision, 0);
  EXPECT_STREQ(DiscRecord.submittedVia, "");
}

TEST_F(LookupRemoteTest, AReadOfAnotherDiscsEntryIsAMissAndStoresNothing) {
  // The server answers 200 for this disc and sends another disc's entry.
  const std::string db = dir.path() + "/db";
  MakeDirs(db);
  InstallTestResolver();
  ScriptServer server({{Send("201 cddb.test ready\r\n"), ReadLine(), Send("200 hello\r\n"), ReadLine(),
                        Send("200 rock 0d012c02 Ann / Songs\r\n"), ReadLine(),
                        Send("210 rock 0d012c02 entry follows\r\n# xmcd\r\nDISCID=12345678\r\n"
                             "DTITLE=Someone / Else\r\nTTITLE0=Other\r\n.\r\n"),
                        ReadLine()}});
  Attach({"Path=" + db, "Type=2", "Options=23", "RemoteTimeout=1", "RemoteServer=cddb.test",
          "RemotePort=" + std::to_string(server.port())});
  StageDisc("0d012c02", 2);
  EXPECT_EQ(LookupDisc(true), 2);
  server.Stop();
  platform::SetResolverHook(nullptr);
  EXPECT_EQ(entryFound, 0);
  EXPECT_FALSE(DiscRecord.artist.has_value());
  EXPECT_EQ(DiscRecord.discIds.value_or(""), "0d012c02");
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(db, entries));
  EXPECT_TRUE(entries.empty()) << entries.front().name;
}

TEST_F(LookupRemoteTest, ARemoteHitStoredAtOnceSaysWhetherTheStoreWorked) {
  // Options 16: the hit is stored as it is found, and the lookup's outcome
  // says what the store came to, and where it went.
  struct Case {
    const char* options;
    OutcomeWord stored;
    const char* reason;
  } cases[] = {
      {"Options=22", OutcomeWord::Saved, "stored in "},
      {"Options=18", OutcomeWord::NotSaved, "not stored: storing changes is off: add 4 to Options"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string db = dir.path() + "/db-" + std::to_string(++n);
    MakeDirs(db);
    InstallTestResolver();
    ScriptServer server(JazzHit());
    Attach({"Path=" + db, "Type=2", c.options, "RemoteTimeout=1", "RemoteServer=cddb.test",
            "RemotePort=" + std::to_string(server.port())});
    StageDisc("0d012c02", 2);
    EXPECT_EQ(DBInternetGet(), 1);
    server.Stop();
    platform::SetResolverHook(nullptr);
    EXPECT_EQ(LastOutcome.word, OutcomeWord::FoundRemote);
    EXPECT_EQ(LastOutcome.stored, c.stored);
    EXPECT_TRUE(LastOutcome.reason.starts_with(c.reason)) << LastOutcome.reason;
    const bool saved = c.stored == OutcomeWord::Saved;
    const std::string file = db + platform::kPathSeparator + "jazz" + platform::kPathSeparator + "0d012c02";
    EXPECT_EQ(FileExists(file), saved);
    ASSERT_EQ(LastOutcome.files.size(), saved ? 1u : 0u);
    if (saved) {
      EXPECT_EQ(LastOutcome.files[0].path, file);
    }
    DetachDriver();
  }
}

// Every remote query runs between a start-up of the network and its
// shut-down, whichever way it ends; a network that cannot start is told (no
// owner window) and logged, is not shut down, and the lookup is a miss; a
// local hit asks nothing of the network.
TEST_F(LookupRemoteTest, EveryStartOfTheNetworkIsShutDownAgain) {
  using platform::testing::NetOp;
  using platform::testing::NetOpCount;
  using platform::testing::Ui;
  const std::string db = dir.path() + "/db";
  MakeDirs(db + "/rock");
  WriteFile(db + "/rock/0d012c02", "# xmcd\nDISCID=0d012c02\nDTITLE=Ann / Songs\nTTITLE0=One\nTTITLE1=Two\n");
  const Conversation hello = {Send("201 cddb.test ready\r\n"), ReadLine(), Send("200 hello\r\n"), ReadLine()};
  auto then = [&hello](std::vector<Step> steps) {
    Conversation c = hello;
    c.insert(c.end(), steps.begin(), steps.end());
    return std::vector<Conversation>{c};
  };
  struct Case {
    const char* name;
    std::vector<Conversation> conversations;  // none: nobody listens
    const char* options;                      // Options=0: DBInternetGet; others: an automatic lookup
    const char* server;
    bool startFails;
    int found;
    int startups;
    std::vector<std::string> boxes;
    const char* log;  // nullptr: none needed
  } cases[] = {
      {"a remote hit",
       then({Send("200 rock 0d012c02 Ann / Songs\r\n"), ReadLine(),
             Send("210 rock 0d012c02\r\nDISCID=0d012c02\r\nDTITLE=Ann / Songs\r\n.\r\n"), ReadLine()}),
       "Options=0", "cddb.test", false, 1, 1, {}, nullptr},
      {"no match", then({Send("202 No match\r\n"), ReadLine()}), "Options=0", "cddb.test", false, 0, 1, {},
       "No match on remote server!"},
      {"a refused connection", {}, "Options=0", "cddb.test", false, 0, 1, {"Failed to connect to remote server!"},
       nullptr},
      {"a server that does not resolve", {}, "Options=0", "nowhere.invalid", false, 0, 1, {}, nullptr},
      {"a network that cannot start", {}, "Options=0", "cddb.test", true, 0, 1, {"Failed to initialize winsock!"},
       "WSAStartup() failed!"},
      {"an automatic lookup whose network cannot start", {}, "Options=2", "cddb.test", true, 0, 1,
       {"Failed to initialize winsock!"}, "WSAStartup() failed!"},
      {"a local hit", {}, "Options=3", "cddb.test", false, 1, 0, {}, nullptr},
  };
  InstallTestResolver();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui().boxes.clear();
    platform::testing::ClearNetFaults();
    const bool listening = !c.conversations.empty();
    ScriptServer server(std::move(c.conversations));
    if (!listening) server.Stop();
    std::remove(dir.LogPath().c_str());
    Attach({"LOGFILE=1", "Type=2", "Path=" + db, c.options, "RemoteTimeout=1", std::string("RemoteServer=") + c.server,
            "RemotePort=" + std::to_string(server.port())});
    StageDisc("0d012c02", 2);
    if (c.startFails) platform::testing::FailNetOp(NetOp::Startup, 1);
    if (std::string(c.options) == "Options=0") {
      EXPECT_EQ(DBInternetGet(), c.found);
    } else {
      LookupDisc(true);
      EXPECT_EQ(entryFound, c.found);
    }
    server.Stop();
    EXPECT_EQ(NetOpCount(NetOp::Startup), c.startups);
    EXPECT_EQ(NetOpCount(NetOp::Cleanup), c.startFails ? 0 : c.startups);
    std::vector<std::string> boxes;
    for (const auto& box : Ui().boxes) {
      EXPECT_EQ(box.owner, 0u);
      boxes.push_back(box.text);
    }
    EXPECT_EQ(boxes, c.boxes);
    if (c.log != nullptr) {
      std::vector<std::string> log = LogMessages();
      EXPECT_NE(std::find(log.begin(), log.end(), c.log), log.end()) << c.log;
    }
    if (c.found == 0) {
      EXPECT_EQ(DiscRecord.discIds.value_or(""), "0d012c02");
    }
    if (c.startFails) {
      EXPECT_EQ(server.accepted(), 0);
    }
    DetachDriver();
  }
  platform::SetResolverHook(nullptr);
}

}  // namespace
}  // namespace vcddb::test
