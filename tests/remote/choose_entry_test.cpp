// Inexact matches: the 211 list, the "Choose entry" dialog driven by script
// as a person would, and the read of the chosen candidate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/disc_record.h"
#include "remote/match_list.h"
#include "remote/remote_query.h"
#include "resources/dialogs.h"
#include "resources/module_resources.h"
#include "settings/settings.h"
#include "tests/remote/script_server.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/staged_disc.h"
#include "toc/disc_toc.h"
#include "platform/testing/seams.h"

namespace vcddb::test {
namespace {

using platform::testing::Ui;

const std::string kOpening = "201 cddb.test CDDBP server ready\r\n";
// The first two candidates share the disc's own ID and differ in category, so picking the second
// shows that the chosen category reaches the read command. The third has another ID, which shows
// the same for the ID.
const std::string kThree =
    "211 Found inexact matches, list follows (until terminating `.')\r\n"
    "rock 0d012c02 The Lantern Makers / Harbour Lights\r\n"
    "jazz 0d012c02 The Lantern Makers / Harbour Lights (live)\r\n"
    "misc 1e064404 Someone Else / Another Disc\r\n"
    ".\r\n";

// Builds the answer to a read. The title names the category, so a test can tell from DiscRecord
// which entry was taken, and discIds may hold several IDs parted by commas.
std::string Entry(const std::string& category, const std::string& discIds) {
  return "210 " + category + " entry follows\r\n# xmcd\r\nDISCID=" + discIds +
         "\r\nDTITLE=Chosen / From " + category + "\r\nTTITLE0=One\r\nTTITLE1=Two\r\n.\r\n";
}

// Greeting, hello, query, the list; then, when a read is expected, the read.
Conversation Cddbp(const std::string& list, const std::string& entry = "") {
  // An empty entry leaves out the steps that wait for a read command and answer it, for cases
  // where the client goes straight to quit or breaks off.
  Conversation c = {Send(kOpening), ReadLine(), Send("200 welcome\r\n"), ReadLine(), Send(list)};
  if (!entry.empty()) c.insert(c.end(), {ReadLine(), Send(entry)});
  return c;
}

class ChooseEntryTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    InstallTestResolver();
  }
  // The resolver hook is set through a free function and not owned by the fixture, so it is taken
  // out here; otherwise later tests would resolve names through it.
  void TearDown() override {
    platform::SetResolverHook(nullptr);
    DriverTest::TearDown();
  }

  int Run(std::vector<Conversation> conversations, std::vector<std::string> script, int options = 0) {
    // Counted before the server exists, so the comparison after Stop() covers the server's own
    // sockets as well as the client's.
    int before = OpenDescriptorCount();
    ScriptServer server(std::move(conversations));
    std::remove(dir.LogPath().c_str());
    // Both port settings name the same script server, so options alone decide whether the lookup
    // goes by CDDBP or through the proxy.
    Attach({"LOGFILE=1", "RemoteTimeout=1", "RemoteServer=cddb.test", "RemotePort=" + std::to_string(server.port()),
            "RemoteHTTPServer=www.cddb.test", "RemoteProxyServer=proxy.test",
            "RemoteProxyPort=" + std::to_string(server.port()), "Options=" + std::to_string(options)});
    // Has to be in place before the query, because the dialog opens and ends inside
    // QueryRemoteServer(). Assigning also drops steps left over from an earlier run.
    Ui().dialogScript.assign(script.begin(), script.end());
    StageTwoTrackDisc();
    int result = QueryRemoteServer();
    server.Stop();
    received = server.received();
    EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor was left open";
    // A read under a candidate's ID, such as 1e064404, must leave the disc's own ID in DiscToc
    // when the lookup is over, and the candidate list must be gone whichever way it ended.
    EXPECT_STREQ(DiscToc.discId, "0d012c02");
    EXPECT_EQ(matchList, nullptr);
    EXPECT_TRUE(Ui().scriptErrors.empty());
    return result;
  }
  // The client's lines after the query command.
  std::string AfterQuery() const {
    // The two placeholders differ from what a client sends, so a comparison shows at once whether
    // the connection or the query was lacking.
    if (received.empty()) return "<no connection>";
    std::size_t at = received[0].find("cddb query ");
    std::size_t end = at == std::string::npos ? at : received[0].find('\n', at);
    return end == std::string::npos ? "<no query>" : received[0].substr(end + 1);
  }

  std::vector<std::string> received;
};

TEST_F(ChooseEntryTest, ListsTheCandidatesInOrderWithTheFirstSelected) {
  EXPECT_EQ(Run({Cddbp(kThree, Entry("rock", "0d012c02"))}, {}), 1);
  ASSERT_EQ(Ui().dialogs.size(), 1u);
  const auto& dialog = Ui().dialogs[0];
  EXPECT_EQ(dialog.templateId, 105);
  EXPECT_EQ(dialog.owner, 0u);  // no dialog was active
  EXPECT_EQ(dialog.result, platform::IDOK);
  const auto& list = dialog.opened.Of(IDC_ENTRY_LIST);
  EXPECT_EQ(list.items, (std::vector<std::string>{"rock\tThe Lantern Makers / Harbour Lights",
                                                  "jazz\tThe Lantern Makers / Harbour Lights (live)",
                                                  "misc\tSomeone Else / Another Disc"}));
  // Selections count from 0 here, but the script's select and double-click steps count from 1.
  EXPECT_EQ(list.selection, 0);
  // OK alone chooses the first candidate.
  EXPECT_EQ(AfterQuery(), "cddb read rock 0d012c02\nquit\n");
  EXPECT_EQ(DiscRecord.artist.value_or("-"), "Chosen / From rock");
  std::vector<std::string> log = LogMessages();
  EXPECT_NE(std::find(log.begin(), log.end(), "No exact match! Building list!"), log.end());
}

TEST_F(ChooseEntryTest, TheUsersChoiceNamesTheEntryRead) {
  struct Case {
    const char* name;
    // In these steps 1008 is the list box, press 1 is OK and press 2 is Cancel.
    std::vector<std::string> script;
    int result;
    const char* after;  // the client's lines after the query
  } cases[] = {
      // One disc ID in two categories: the second is the same disc elsewhere.
      {"select the second, OK", {"select 1008 2", "press 1"}, 1, "cddb read jazz 0d012c02\nquit\n"},
      {"double-click the third", {"double-click 1008 3"}, 1, "cddb read misc 1e064404\nquit\n"},
      {"Cancel", {"select 1008 3", "press 2"}, 0, "quit\n"},
      {"close box", {"close"}, 0, "quit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text "cddb read " is 10 characters long, so the category stands at 10 to 13 and the ID
    // at 15 to 22: jazz and 0d012c02 in the first row. A new row needs a four-letter category for
    // this to work.
    std::string category = c.result == 0 ? "" : std::string(c.after).substr(10, 4);
    std::string id = c.result == 0 ? "" : std::string(c.after).substr(15, 8);
    int result = Run({Cddbp(kThree, c.result ? Entry(category, id) : "")}, c.script);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(AfterQuery(), c.after);
    if (c.result == 0) {
      EXPECT_FALSE(DiscRecord.artist.has_value());
      // The dialogs of earlier rows are still recorded, so the last one belongs to this row.
      EXPECT_EQ(Ui().dialogs.back().result, platform::IDCANCEL);
    } else {
      EXPECT_EQ(DiscRecord.artist.value_or("-"), "Chosen / From " + category);
      EXPECT_STREQ(DiscRecord.category, category.c_str());
    }
    DetachDriver();
  }
}

TEST_F(ChooseEntryTest, AnEmptyListShowsNothingAndOkReadsNothing) {
  // The dialog opens even with no candidates. OK then has no selection to read, so the result is 0
  // and quit follows directly.
  EXPECT_EQ(Run({Cddbp("211 inexact\r\n.\r\n")}, {"press 1"}), 0);
  ASSERT_EQ(Ui().dialogs.size(), 1u);
  EXPECT_TRUE(Ui().dialogs[0].opened.Of(IDC_ENTRY_LIST).items.empty());
  EXPECT_EQ(AfterQuery(), "quit\n");
}

TEST_F(ChooseEntryTest, ReadUnderAnotherDiscIdAddsTheDiscsOwn) {
  const std::string list = "211 inexact\r\nrock aaaaaaaa Near / Miss\r\n.\r\n";
  struct Case {
    // What the entry's DISCID line holds. It must name the ID that was asked for, aaaaaaaa; the
    // disc's own ID is appended in the first row and not doubled in the second.
    std::string entryIds;
    int result;
    const char* discIds;
  } cases[] = {
      {"aaaaaaaa", 1, "aaaaaaaa,0d012c02"},
      {"aaaaaaaa,0d012c02", 1, "aaaaaaaa,0d012c02"},
      // The server sent another disc's entry: nothing of it is taken.
      {"bbbbbbbb", 0, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entryIds);
    EXPECT_EQ(Run({Cddbp(list, Entry("rock", c.entryIds))}, {}), c.result);
    EXPECT_EQ(AfterQuery(), "cddb read rock aaaaaaaa\nquit\n");
    EXPECT_EQ(DiscRecord.discIds.value_or("-"), c.discIds);
    DetachDriver();
  }
}

// A long list is read to its end, but only the first hundred candidates are
// kept and shown, and the dialog says how many there were.
TEST_F(ChooseEntryTest, ALongListShowsItsFirstHundredAndSaysSo) {
  struct Case {
    int candidates;
    const char* info;  // the information text when the dialog opened
  } cases[] = {
      {100,
       "The remote server couldn't find an exact match but returned these possible entries. Please select an "
       "entry from the list!"},
      {5000, "The server returned 5000 possible entries; only the first 100 are listed. Please select one!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidates);
    std::string list = "211 many\r\n";
    for (int i = 0; i < c.candidates; ++i) {
      char line[64];
      // The ID is the index in hex, so the hundredth candidate, index 99, has the ID 00000063, the
      // one the read must ask for.
      std::snprintf(line, sizeof line, "rock %08x Candidate %d\r\n", i, i);
      list += line;
    }
    list += ".\r\n";
    // Row 100 is the last one kept. With 5000 candidates the right answer to the read also shows
    // that the other 4900 lines were taken off the connection first.
    EXPECT_EQ(Run({Cddbp(list, Entry("rock", "00000063"))}, {"select 1008 100", "press 1"}), 1);
    const auto& opened = Ui().dialogs[0].opened;
    EXPECT_EQ(opened.Of(IDC_ENTRY_LIST).items.size(), 100u);
    EXPECT_EQ(opened.Of(IDC_ENTRY_LIST).items.back(), "rock\tCandidate 99");
    EXPECT_EQ(opened.Of(IDC_ENTRY_INFO).text, c.info);
    EXPECT_EQ(AfterQuery(), "cddb read rock 00000063\nquit\n");
    EXPECT_EQ(DiscRecord.discIds.value_or("-"), "00000063,0d012c02");
    DetachDriver();
    // Empties the recorded dialogs, so that dialogs[0] is the next row's own.
    platform::testing::ResetUi();
  }
}

TEST_F(ChooseEntryTest, ATimeOutInTheListFreesIt) {
  // No line with a dot comes, so the one-second timeout ends the list. Neither a dialog nor a quit
  // follows, and Run() checks that no list is left.
  EXPECT_EQ(Run({Cddbp("211 inexact\r\nrock aaaaaaaa Never / Ends\r\n")}, {}), 0);
  EXPECT_TRUE(Ui().dialogs.empty());
  EXPECT_EQ(AfterQuery(), "");
}

TEST_F(ChooseEntryTest, OverHttpTheFirstConnectionStaysOpenForTheQuit) {
  const std::string ok = "HTTP/1.0 200 OK\r\n\r\n";
  // Cancel: quit goes over the query's connection, and no read request is made.
  EXPECT_EQ(Run({{ReadRequest(), Send(ok + kThree)}}, {"press 2"}, OPT_USE_HTTP | OPT_USE_PROXY), 0);
  ASSERT_EQ(received.size(), 1u);
  // The last 9 characters are the 4 that end the request's header and the 5 of quit, so nothing
  // stands between them.
  EXPECT_EQ(received[0].substr(received[0].size() - 9), "\r\n\r\nquit\n");
  DetachDriver();
  EXPECT_EQ(Run({{ReadRequest(), Send(ok + kThree)}, {ReadRequest(), Send(ok + Entry("misc", "1e064404")), CloseNow()}},
                {"select 1008 3", "press 1"}, OPT_USE_HTTP | OPT_USE_PROXY),
            1);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].rfind("GET http://www.cddb.test/~cddb/cddb.cgi?cmd=cddb+read+misc+1e064404&hello=", 0), 0u);
  EXPECT_EQ(DiscRecord.discIds.value_or("-"), "1e064404,0d012c02");
}

TEST(ChooseEntryTemplate, IsInTheModulesDialogTable) {
  const platform::DialogTemplate* found = nullptr;
  for (unsigned i = 0; i < kModuleResources.dialogCount; ++i)
    if (kModuleResources.dialogs[i]->id == kChooseEntryDialog) found = kModuleResources.dialogs[i];
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->caption, "Choose entry");
  EXPECT_EQ(found->cx, 296);
  EXPECT_EQ(found->cy, 209);
  ASSERT_EQ(found->controlCount, 6u);
  EXPECT_EQ(found->controls[0].id, platform::IDOK);
  EXPECT_EQ(found->controls[0].kind, platform::ControlKind::DefaultPushButton);
  EXPECT_EQ(found->controls[3].id, IDC_ENTRY_LIST);
  // The items part category and title with a tab, which the list box expands to a column only with
  // this style.
  EXPECT_NE(found->controls[3].style & platform::LBS_USETABSTOPS, 0u);
}

}  // namespace
}  // namespace vcddb::test
