// The lookup sequence: tray phases, the record after a miss, DTITLE and play order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "core/module_state.h"
#include "driver/lookup.h"
#include "driver/vcddb.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"

namespace vcddb::test {
namespace {

using platform::testing::Ui;

// Fixture for running lookups without a drive: a test attaches with its settings, puts a disc in
// place with StageDisc, calls the lookup, then reads back the record, the log, the outcome and the
// tray calls.
class LookupTest : public DriverTest {
 protected:
  // Writes the ID and track count straight into DiscToc, where the lookup takes its disc from.
  // Call it after Attach and before the lookup.
  void StageDisc(const char* discId, int tracks) {
    DiscToc.trackCount = tracks;
    std::snprintf(DiscToc.discId, sizeof DiscToc.discId, "%s", discId);
  }

  // Flattens each tray call to its message number and tip: 0 adds the icon, 1 modifies it, 2
  // deletes it. A delete carries no tip, so it reads "2 " with a trailing blank.
  std::vector<std::string> Tips() const {
    std::vector<std::string> tips;
    for (const auto& call : Ui().notifications) tips.push_back(std::to_string(call.message) + " " + call.data.szTip);
    return tips;
  }
};

// The split works in place: artist holds the whole DTITLE beforehand and keeps only the part
// before the separator. The first " / " wins, and a bare "/" counts only when there is none, so
// "AC/DC / Live / 1991" gives "AC/DC" and "Live / 1991". Blanks around the separator go, but tabs
// stay. With no separator the text is left as it is, trailing blanks included, and title becomes
// empty, not absent.
TEST_F(LookupTest, SplitsDiscTitleAtTheFirstSeparator) {
  Attach();
  struct Case {
    const char* dtitle;  // nullptr: no DTITLE line
    const char* artist;  // nullptr: absent
    const char* title;
  } cases[] = {
      {"Artist / Title", "Artist", "Title"},
      {"Artist/Title", "Artist", "Title"},
      {"A / B / C", "A", "B / C"},
      {"Various  ", "Various  ", ""},
      {"/ Title", "", "Title"},
      {"Artist / ", "Artist", ""},
      {"   /   ", "", ""},
      {"\tTabbed\t / x", "\tTabbed\t", "x"},
      // The writer's " / " parts them first, so a "/" inside the artist stays.
      {"AC/DC / Back In Black", "AC/DC", "Back In Black"},
      {"AC/DC / Live / 1991", "AC/DC", "Live / 1991"},
      {"A/B/C", "A", "B/C"},
      {"Either/Or /  Both", "Either/Or", "Both"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EmptyRecord();
    if (c.dtitle) DiscRecord.artist = c.dtitle;
    SplitDiscTitle();
    EXPECT_EQ(DiscRecord.artist.value_or("<absent>"), c.artist ? c.artist : "<absent>") << c.dtitle;
    EXPECT_EQ(DiscRecord.title.value_or("<absent>"), c.title) << c.dtitle;
  }
}

TEST_F(LookupTest, WithNeitherQueryAMissStillShowsTheTray) {
  Attach({"Options=0", "LOGFILE=1"});
  StageDisc("0d012c02", 2);
  // Stale text shows that the lookup empties the record even when it asks nobody.
  DiscRecord.artist = "left over from an earlier disc";
  EXPECT_NE(LookupDisc(true), 0);
  EXPECT_EQ(entryFound, 0);
  EXPECT_FALSE(DiscRecord.artist.has_value());
  EXPECT_EQ(DiscRecord.discIds.value_or(""), "0d012c02");
  EXPECT_EQ(DiscRecord.trackCount, 2);
  // A miss still makes one slot per track, each without a value.
  ASSERT_EQ(DiscRecord.trackTitles.size(), 2u);
  EXPECT_FALSE(DiscRecord.trackTitles[0].has_value());
  EXPECT_EQ(Tips(), (std::vector<std::string>{"0 Vantrel CD Player - Query", "2 "}));
  EXPECT_EQ(LogMessages().back(), "Auto query");
  EXPECT_EQ(LastOutcome.word, OutcomeWord::NoEntry);
  EXPECT_TRUE(LastOutcome.reason.starts_with("Options=0 asks neither the local database (add 1, and set Path and "
                                             "Type) nor a remote server (add 2, and set RemoteServer)"))
      << LastOutcome.reason;
}

TEST_F(LookupTest, TrayPhasesOfALocalThenRemoteMiss) {
  // 3 is 1 (local) plus 2 (remote), so both queries run, and both miss.
  Attach({"Options=3", "LOGFILE=1"});
  StageDisc("0d012c02", 2);
  LookupDisc(true);
  EXPECT_EQ(Tips(), (std::vector<std::string>{"0 Vantrel CD Player - Query",
                                               "1 Vantrel CD Player - Query local database",
                                               "1 Vantrel CD Player - Query remote server",
                                               "1 Vantrel CD Player - Connecting...", "2 "}));
  const auto& calls = Ui().notifications;
  // Call 0 adds the icon, so the local phase is call 1 and the remote phase call 2.
  EXPECT_EQ(calls[1].data.hIcon, localQueryIcon);
  EXPECT_EQ(calls[2].data.hIcon, remoteQueryIcon);
  // Other log lines are dropped, leaving one miss per query in order.
  std::vector<std::string> steps;
  for (const std::string& line : LogMessages())
    if (line == "Auto query" || line.find("disc found") != std::string::npos) steps.push_back(line);
  EXPECT_EQ(steps, (std::vector<std::string>{"Auto query", "*NO* disc found in DB!", "*NO* disc found in DB!"}));
}

TEST_F(LookupTest, ManualLookupNeverAsksTheLocalDatabase) {
  // Options=1 turns on only the local query, yet DBInternetGet goes to the server regardless. The
  // expected 0 relies on nothing at that port supplying the entry.
  Attach({"Options=1", "LOGFILE=1", "RemoteServer=localhost", "RemotePort=888"});
  StageDisc("0d012c02", 1);
  EXPECT_EQ(DBInternetGet(), 0);
  std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Query local"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Manual query"), 1);
}

// An empty server name and a zero port each count as no server. No disc is staged, yet the box
// appears, so this check comes before the one for a missing disc.
TEST_F(LookupTest, InternetGetNeedsAServer) {
  for (const std::vector<std::string>& profile :
       {std::vector<std::string>{"RemoteServer="}, std::vector<std::string>{"RemotePort=0", "Options=32"}}) {
    Attach(profile);
    // The refusal must come before the record is emptied.
    DiscRecord.artist = "untouched";
    Ui().boxes.clear();
    EXPECT_EQ(DBInternetGet(), 0);
    ASSERT_EQ(Ui().boxes.size(), 1u);
    EXPECT_EQ(Ui().boxes[0].text, "You must configure a remote server to use this function!");
    EXPECT_EQ(Ui().boxes[0].owner, 0u);
    EXPECT_EQ(*DiscRecord.artist, "untouched");
    EXPECT_EQ(LastOutcome.word, OutcomeWord::Failed);
    EXPECT_TRUE(LastOutcome.reason.starts_with("You must configure a remote server to use this function! (set "
                                               "RemoteServer and RemotePort in the [CDDB] section of "))
        << LastOutcome.reason;
    DetachDriver();
  }
}

TEST_F(LookupTest, InternetGetBeforeAnyDiscAsksNothing) {
  // A query for no disc would go out as "cddb query  0 0".
  Attach({"LOGFILE=1", "RemoteServer=127.0.0.1", "RemotePort=1"});
  DiscRecord.artist = "untouched";
  EXPECT_EQ(DBInternetGet(), 0);
  // Unlike a missing server, a missing disc is only logged and put in the outcome, with no box.
  EXPECT_EQ(LogMessages().back(), "DBInternetGet(): no disc has been read yet");
  EXPECT_TRUE(Ui().boxes.empty());
  EXPECT_TRUE(Ui().notifications.empty());
  EXPECT_EQ(*DiscRecord.artist, "untouched");
  EXPECT_EQ(LastOutcome.word, OutcomeWord::Failed);
}

TEST_F(LookupTest, ALocalHitIsNeverStoredAgain) {
  // A hit that DBSave stored again would come back rewritten by the writer.
  const std::string db = dir.path() + "/db";
  const std::string file = db + "/rock/0d012c02";
  const std::string entry = "# xmcd\nDISCID=0d012c02\nDTITLE=Ann / Songs\nTTITLE0=One\nPLAYORDER=1,1\n";
  MakeDirs(db + "/rock");
  WriteFile(file, entry);
  // 21 is 1 + 4 + 16.
  Attach({"Path=" + db, "Type=2", "Options=21", "LOGFILE=1"});  // local, store, store result
  StageDisc("0d012c02", 1);
  EXPECT_EQ(LookupDisc(true), 1);
  EXPECT_EQ(entryFound, 1);
  EXPECT_EQ(*DiscRecord.artist, "Ann");
  EXPECT_EQ(*DiscRecord.title, "Songs");
  // The record holds the play order with blanks where the file has commas.
  EXPECT_EQ(*DiscRecord.playOrder, "1 1");
  // A byte-for-byte comparison, so any rewrite of the file would show.
  EXPECT_EQ(ReadFile(file), entry);
  std::vector<std::string> log = LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "Found disc Ann / Songs in category rock!"), log.end());
}

TEST_F(LookupTest, NoTrayCallsWithNoTrayOption) {
  // 11 is 8 + 2 + 1: both queries are on, which would give five tray calls, and 8 silences them.
  Attach({"Options=11"});
  StageDisc("0d012c02", 1);
  LookupDisc(true);
  EXPECT_TRUE(Ui().notifications.empty());
}

}  // namespace
}  // namespace vcddb::test
