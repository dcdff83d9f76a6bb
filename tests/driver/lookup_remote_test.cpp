// The lookup sequence against a scripted CDDB server on loopback: what the
// record holds after a remote query that ends early, or that follows a local
// miss. Apart from the other lookup tests, since the scripted server needs
// POSIX sockets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
    if (saved) EXPECT_EQ(LastOutcome.files[0].path, file);
    DetachDriver();
  }
}

}  // namespace
}  // namespace vcddb::test
