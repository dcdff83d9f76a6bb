// The remote query against scripted servers on 127.0.0.1: the bytes the
// driver sends, the record it fills, and how every fault ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/vcddb.h"
#include "remote/remote_query.h"
#include "settings/settings.h"
#include "tests/remote/script_server.h"
#include "tests/support/driver_fixture.h"
#include "tests/support/staged_disc.h"
#include "toc/disc_toc.h"
#include "platform/clock.h"
#include "platform/testing/doubles.h"
#include "platform/testing/seams.h"

namespace vcddb::test {
namespace {

using platform::testing::Ui;

// The greeting of a CDDBP connection, sent before the client says anything. Code 201 is taken
// here, and another test greets with 200; the same 201 as an answer to the hello counts as a
// refusal (see "hello answered with 201" in FaultTable).
const std::string kGreeting = "201 cddb.test CDDBP server v1.5 ready at Tue Dec 22 03:21:53 2026\r\n";
// The answer to the hello. Cddbp() sends it once the hello line has been read, so the next line
// the script reads is the client's next command.
const std::string kWelcome = "200 Hello and welcome user@example.org running VantrelCDPlayer(CDDB) 1.07.\r\n";
// The answer to a query with one exact match: code, category, disc ID, title. The client takes the
// category from it for the read command, while the disc ID in that command is the disc's own.
const std::string kExact = "200 rock 0d012c02 The Lantern Makers / Harbour Lights\r\n";
// An entry without its closing dot, so that a test can add ".\r\n", put more lines in front of it,
// or leave it out to let the read fail. The empty line in the middle must not end the read.
// TTITLE1 stands last because FaultTable appends a second TTITLE1 line and expects both texts
// joined.
const std::string kEntry =
    "210 rock 0d012c02 CD database entry follows (until terminating `.')\r\n"
    "# xmcd CD database file\r\n"
    "#\r\n"
    "DISCID=0d012c02\r\n"
    "DTITLE=The Lantern Makers / Harbour Lights\r\n"
    "TTITLE0=Harbour Lights\r\n"
    "\r\n"
    "TTITLE1=Salt on the Wire\r\n";
// A complete HTTP header with its empty line at the end, so a CDDB answer appended to it is the
// body. The query's response needs such a status line; the read's response is also taken without
// one, as the proxy test shows.
const std::string kHttpOk = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nServer: test\r\n\r\n";
const std::string kHello = "user example.org VantrelCDPlayer(CDDB) 1.07";
// The query for the staged disc: disc ID, track count, the two frame offsets, length in seconds.
// The ID follows from the rest at 75 frames a second: the tracks start at 2 s and 182 s, digit
// sums 2 + 11 = 13 = 0d; the playing time is 302 - 2 = 300 s = 012c; two tracks = 02. A change to
// one of these numbers needs the ID changed with it.
const std::string kQuery = "cddb query 0d012c02 2 150 13650 302";

// Gives the text the stated number of times on end, and an empty string for zero or less.
// FaultTable builds its endless list from it.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The CDDBP dialogue up to the query answer, which the caller adds.
Conversation Cddbp(std::vector<Step> afterQuery) {
  // The first ReadLine() takes the hello, the second the query. The caller's steps therefore start
  // with the answer to the query, followed by a ReadLine() for the command that this answer brings
  // about.
  Conversation c = {Send(kGreeting), ReadLine(), Send(kWelcome), ReadLine()};
  c.insert(c.end(), afterQuery.begin(), afterQuery.end());
  return c;
}

// Runs a whole remote lookup against a scripted server and keeps what the server received. Run()
// does the work from attach to the end of the query but leaves the driver attached, so that a test
// can look at DiscRecord, the log and LastOutcome afterwards. A test that calls Run() in a loop
// must therefore detach at the end of a round.
class RemoteQueryTest : public DriverTest {
 protected:
  // The base is set up first, then the resolver that knows the tests' server names. A name it
  // doesn't know fails to resolve, which several rows rely on.
  void SetUp() override {
    DriverTest::SetUp();
    InstallTestResolver();
  }
  // Undone in the reverse order of SetUp(). Run() may set a redirect and never takes it back, so
  // it has to end here; otherwise the connects of a later test would still go to the port of a
  // server that has been stopped.
  void TearDown() override {
    RedirectConnects(0);
    platform::SetResolverHook(nullptr);
    DriverTest::TearDown();
  }

  // Attaches with the given profile lines (PORT in a value is the server's
  // port), stages the example disc 0d012c02 as a lookup leaves it, queries,
  // stops the server and checks that no descriptor is left open and that
  // discId is the disc's own.
  int Run(std::vector<Conversation> conversations, std::vector<std::string> profile, bool redirect = false) {
    // Counted before the server exists and compared after Stop(), while the driver is still
    // attached. A socket that either side forgets shows up as a difference, and so would a file
    // that attaching leaves open.
    int before = OpenDescriptorCount();
    // The server has to be up before the profile lines are built, because its port number goes
    // into them. The conversations are a copy of the caller's, so the rows of a table keep theirs.
    ScriptServer server(std::move(conversations));
    std::vector<std::string> lines;
    for (std::string& l : profile) {
      // The search respects case, so in "RemotePort=PORT" it passes over the key and finds the
      // value: with port 40123 the line becomes "RemotePort=40123". The first PORT of a line is
      // replaced, and a line without one, such as "RemotePort=1", stays as it is.
      std::size_t at = l.find("PORT");
      if (at != std::string::npos) l.replace(at, 4, std::to_string(server.port()));
      lines.push_back(l);
    }
    // The first of a key wins: the case's own lines come before these.
    lines.insert(lines.end(), {"LOGFILE=1", "RemoteTimeout=1", "RemoteServer=cddb.test",
                                      "RemoteHTTPServer=www.cddb.test", "EmailAddress=user@example.org"});
    std::remove(dir.LogPath().c_str());  // each case reads its own log
    Attach(lines);
    // For lookups whose port isn't taken from PORT, above all direct HTTP, which connects to port
    // 80. It must be set before the query. LastConnectPort() still tells the port that the driver
    // asked for.
    if (redirect) RedirectConnects(server.port());
    StageTwoTrackDisc();
    int result = QueryRemoteServer();
    // Stopped before the bytes are fetched, so that what the client sent last is among them. That
    // includes bytes no step of the script waited for, such as a "quit" behind the last answer.
    server.Stop();
    received = server.received();
    EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor was left open";
    EXPECT_STREQ(DiscToc.discId, "0d012c02");
    return result;
  }


  // Compares from the start of a log line, so a caller can give just the part that doesn't vary.
  // When a test expects false, this rules out longer messages with the same beginning as well.
  bool Logged(const std::string& message) const {
    for (const std::string& m : LogMessages())
      if (m.rfind(message, 0) == 0) return true;
    return false;
  }
  // Gives the texts of the message boxes in the order shown, and checks on the way what they have
  // in common: no owner window, the driver's caption, a plain OK button. Ui().boxes keeps growing
  // from one lookup to the next, so a test with several rounds clears it before Run().
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : Ui().boxes) {
      EXPECT_EQ(box.owner, 0u);
      EXPECT_EQ(box.caption, "Vantrel CD Player - CDDB driver");
      EXPECT_EQ(box.type, platform::MB_OK);
      texts.push_back(box.text);
    }
    return texts;
  }
  // Gives the tooltip texts of the tray notifications in the order they were made; the sequence
  // shows the stages the user saw.
  std::vector<std::string> Tips() const {
    std::vector<std::string> tips;
    for (const auto& n : Ui().notifications) tips.push_back(n.data.szTip);
    return tips;
  }

  // The bytes the server received, one string for each connection in the order made, and empty
  // when there was none. Run() fills it at its end, so it tells about the latest lookup.
  std::vector<std::string> received;
};

// The complete dialogue on one connection: greeting, hello, query, read, quit. The other CDDBP
// tests vary parts of it, so this one also checks the exact bytes and the sequence of log lines.
TEST_F(RemoteQueryTest, CddbpExactMatchReadsTheEntry) {
  // The last ReadLine() is for the "quit". Without it the script would end with the entry, before
  // the client has finished talking.
  int result = Run({Cddbp({Send(kExact), ReadLine(), Send(kEntry + ".\r\n"), ReadLine()})},
                   {"RemotePort=PORT", "Options=0"});
  EXPECT_EQ(result, 1);
  ASSERT_EQ(received.size(), 1u);
  // The client ends its commands with LF alone, although the server's lines end with CR LF. HTTP
  // requests differ: their lines end with CR LF.
  EXPECT_EQ(received[0], "cddb hello " + kHello + "\n" + kQuery + "\ncddb read rock 0d012c02\nquit\n");
  // The DTITLE goes undivided into the artist field; the remote query doesn't split it at the
  // slash.
  EXPECT_EQ(DiscRecord.artist.value_or("-"), "The Lantern Makers / Harbour Lights");
  EXPECT_EQ(DiscRecord.trackTitles[0].value_or("-"), "Harbour Lights");
  EXPECT_EQ(DiscRecord.trackTitles[1].value_or("-"), "Salt on the Wire");
  EXPECT_STREQ(DiscRecord.category, "rock");
  EXPECT_EQ(DiscRecord.discIds.value_or("-"), "0d012c02");
  EXPECT_TRUE(Boxes().empty());
  // A received line is logged without its LF but with its CR. That is why one character is cut
  // from the constants here and not two.
  std::vector<std::string> expected = {
      "Query remote", "Query normal", "Connected to cddb.test",
      "Received: " + kGreeting.substr(0, kGreeting.size() - 1), "Connection ok!",
      "Sending: cddb hello " + kHello, "Received: " + kWelcome.substr(0, kWelcome.size() - 1),
      "Sending: " + kQuery, "Received: " + kExact.substr(0, kExact.size() - 1),
      "Sending: cddb read rock 0d012c02"};
  std::vector<std::string> log = LogMessages();
  // Attaching may write lines of its own, so the comparison starts at the first line of the query.
  auto start = std::find(log.begin(), log.end(), "Query remote");
  // This has to stop the test: with fewer lines than expected, the range built next would run past
  // the end of the log. If "Query remote" isn't there at all, start equals the end and the
  // difference is 0.
  ASSERT_GE(log.end() - start, static_cast<long>(expected.size()));
  EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(expected.size())), expected);
  // The closing dot is read and logged as a line like the others. Finding it directly before
  // "quit" shows that nothing more was read after it.
  EXPECT_EQ(log[log.size() - 2], "Received: .\r");
  EXPECT_EQ(log.back(), "Sending: quit");
  // The fixed pause behind the connect, before the greeting is read.
  EXPECT_EQ(platform::testing::Clock().sleptMs, 200u);
}

// The server answers the query with the ID 1234abcd, yet the read asks for 0d012c02. An exact
// match decides the category and nothing else.
TEST_F(RemoteQueryTest, ExactMatchIsReadUnderTheDiscsOwnIdAndLfAloneWorks) {
  std::string entry = kEntry + ".\r\n";
  std::string lfOnly;
  // Drops the CRs from the entry, so that in this dialogue no line from the server has one. The
  // client must then not take off a last character on the assumption that it is a CR.
  for (char c : entry)
    if (c != '\r') lfOnly += c;
  int result = Run({{Send("200 ready\n"), ReadLine(), Send("200 hi\n"), ReadLine(),
                     Send("200 newage 1234abcd Someone Else / Other\n"), ReadLine(), Send(lfOnly), ReadLine()}},
                   {"RemotePort=PORT", "Options=0"});
  EXPECT_EQ(result, 1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0].find("cddb read newage 0d012c02\n"), std::string::npos) << received[0];
  EXPECT_EQ(DiscRecord.trackTitles[1].value_or("-"), "Salt on the Wire");
  // The category comes from the answer to the query. The entry's own first line says "rock" and
  // must not replace it.
  EXPECT_STREQ(DiscRecord.category, "newage");
}

// A dot at the start of a line is enough to end the entry, whatever follows it. If the line behind
// it were still read, "late" would be added to the first title, since repeated keys are joined.
TEST_F(RemoteQueryTest, ALineBeginningWithADotEndsTheRead) {
  int result = Run({Cddbp({Send(kExact), ReadLine(), Send(kEntry + ".end of entry\r\nTTITLE0=late\r\n"), ReadLine()})},
                   {"RemotePort=PORT"});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(DiscRecord.trackTitles[0].value_or("-"), "Harbour Lights");
  // The connection is still closed in the proper way: the unread rest of the answer doesn't keep
  // the client from sending "quit".
  EXPECT_EQ(received[0].substr(received[0].size() - 5), "quit\n");
}

// Over HTTP the query and the read are a connection each, so there are two conversations and two
// received strings. The redirect lets the driver ask for port 80 while the script server listens
// on a port of its own.
TEST_F(RemoteQueryTest, HttpDirectSendsTwoRequestsToPort80) {
  int result = Run({{ReadRequest(), Send(kHttpOk + kExact)},
                    {ReadRequest(), Send(kHttpOk + kEntry + ".\r\n"), CloseNow()}},
                   {"Options=32"}, true);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(LastConnectPort(), 80);
  ASSERT_EQ(received.size(), 2u);
  // The Host field names the server; one empty line ends each request.
  const std::string hello =
      "&hello=user+example.org+VantrelCDPlayer(CDDB)+1.07&proto=1 HTTP/1.0\r\nHost: www.cddb.test\r\n\r\n";
  // The command's blanks become plus signs in the URL. The hello travels as a parameter of each
  // request, because HTTP has no dialogue in which it could be said once.
  EXPECT_EQ(received[0], "GET /~cddb/cddb.cgi?cmd=cddb+query+0d012c02+2+150+13650+302" + hello);
  EXPECT_EQ(received[1], "GET /~cddb/cddb.cgi?cmd=cddb+read+rock+0d012c02" + hello);
  EXPECT_EQ(DiscRecord.trackTitles[0].value_or("-"), "Harbour Lights");
  EXPECT_TRUE(Logged("Query using HTTP"));
  EXPECT_TRUE(Logged("Connected to www.cddb.test"));
  // Connecting, querying, reading: one tip for each stage, and no second "Connecting..." although
  // the read opens a connection of its own.
  EXPECT_EQ(Tips(), (std::vector<std::string>{"Vantrel CD Player - Connecting...", "Vantrel CD Player - Querying...",
                                              "Vantrel CD Player - Reading..."}));
  EXPECT_EQ(platform::testing::Clock().sleptMs, 0u) << "no greeting, no pause";
}

// The query's response is taken only with an HTTP status line of code 200:
// "HTTP/", a version, a blank and "200". A line that has 200 in that place
// but is no HTTP status is refused like a 404.
TEST_F(RemoteQueryTest, OnlyAnHttpStatusOf200IsTaken) {
  // The rows that are refused differ from a good status line in one respect: the slash, the
  // letters in front of it, a leading blank, the code, or a line that ends within the code.
  struct Case {
    const char* status;
    bool taken;
  } cases[] = {
      {"HTTP/1.0 200 OK", true},
      {"HTTP/1.1 200 OK", true},
      {"HTTP/1.0 200", true},
      {"HTTP 1.0 200 OK", false},
      {"HTTPS1.0 200 OK", false},
      {"XTTP/1.0 200 OK", false},
      {" HTTP/1.0 200 OK", false},
      {"HTTP/1.0 404 Not Found", false},
      {"HTTP/1.0 20", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Boxes of the previous round would otherwise be counted in this one.
    Ui().boxes.clear();
    const std::string response = std::string(c.status) + "\r\nContent-Type: text/plain\r\n\r\n" + kExact;
    // Both conversations are offered in each round. When the status is refused the second is never
    // begun, and the server must still stop cleanly; the count of received strings below then
    // shows 1.
    int result = Run({{ReadRequest(), Send(response)}, {ReadRequest(), Send(kHttpOk + kEntry + ".\r\n"), CloseNow()}},
                     {"Options=32"}, true);
    EXPECT_EQ(result, c.taken ? 1 : 0);
    EXPECT_EQ(received.size(), c.taken ? 2u : 1u);
    const std::vector<std::string> refused = {"URL not found on remote server!"};
    EXPECT_EQ(Boxes(), c.taken ? std::vector<std::string>{} : refused);
    // Run() attaches the driver again with other settings, so the round has to end with it
    // detached.
    DetachDriver();
  }
}

// The user's time in the chooser is not the server's: a person who takes
// ten minutes over the list still gets the entry read, although the lookup
// may take only 4 x RemoteTimeout of the server's time. The CDDBP connection
// waits meanwhile; over HTTP the read is a connection of its own.
TEST_F(RemoteQueryTest, TheUsersTimeInTheChooserIsNotTheServers) {
  const std::string list =
      "211 close matches found\r\n"
      "rock 0d012c02 The Lantern Makers / Harbour Lights\r\n"
      "misc 1e064404 Someone Else / Another Disc\r\n.\r\n";
  // The same list over both transports. They differ in where the read command is found: in the
  // same connection for CDDBP, in a second request for HTTP.
  struct Case {
    const char* name;
    std::vector<Conversation> conversations;
    std::vector<std::string> profile;
    std::string read;  // in what the last connection received
  } cases[] = {
      {"CDDBP", {Cddbp({Send(list), ReadLine(), Send(kEntry + ".\r\n"), ReadLine()})}, {"RemotePort=PORT"},
       "\ncddb read rock 0d012c02\n"},
      {"HTTP",
       {{ReadRequest(), Send(kHttpOk + list)}, {ReadRequest(), Send(kHttpOk + kEntry + ".\r\n"), CloseNow()}},
       {"Options=32"}, "GET /~cddb/cddb.cgi?cmd=cddb+read+rock+0d012c02&"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui().dialogs.clear();
    // Confirms the chooser without selecting a line first. The read then asks for "rock", so the
    // first line of the list is what an untouched chooser gives.
    Ui().dialogScript = {"press 1"};
    // Ten minutes are 600,000 ms. With RemoteTimeout=1 the lookup has 4,000 ms, so the test fails
    // if the time in the dialog is counted even in small part.
    Ui().dialogMs = 10 * 60 * 1000;
    EXPECT_EQ(Run(c.conversations, c.profile, true), 1);
    ASSERT_EQ(Ui().dialogs.size(), 1u);
    // The last string is the right one in both rows: CDDBP has a single connection, HTTP has the
    // read in its second.
    EXPECT_NE(received.back().find(c.read), std::string::npos) << received.back();
    EXPECT_EQ(DiscRecord.trackTitles[1].value_or("-"), "Salt on the Wire");
    EXPECT_FALSE(Logged("Remote lookup given up"));
    DetachDriver();
  }
}

// The proxy's port comes from the profile, so no redirect is needed. The request line must hold
// the whole URL with the CDDB server's name, because the connection itself leads to the proxy and
// says nothing about the final server.
TEST_F(RemoteQueryTest, HttpThroughAProxyUsesTheAbsoluteForm) {
  int result = Run({{ReadRequest(), Send(kHttpOk + kExact)},
                    // A read response without a status line loses its first line.
                    {ReadRequest(), Send("lost line\r\n" + kEntry + ".\r\n"), CloseNow()}},
                   {"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT",
                    "RemoteHTTPPath=/cgi-bin/cddb.cgi"});
  EXPECT_EQ(result, 1);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].rfind("GET http://www.cddb.test/cgi-bin/cddb.cgi?cmd=cddb+query+0d012c02+", 0), 0u)
      << received[0];
  EXPECT_EQ(received[1].rfind("GET http://www.cddb.test/cgi-bin/cddb.cgi?cmd=cddb+read+rock+0d012c02&hello=", 0),
            0u);
  EXPECT_EQ(DiscRecord.trackTitles[1].value_or("-"), "Salt on the Wire");
  // The log names the machine that was connected to. The CDDB server appears in the request but
  // was not connected to, so it must not be logged as if it had been.
  EXPECT_TRUE(Logged("Connected to proxy proxy.test"));
  EXPECT_FALSE(Logged("Connected to www.cddb.test"));
}

TEST_F(RemoteQueryTest, HelloTextAndQueryCommand) {
  // The address is split at its first @, so "a@b@c" gives the words "a" and "b@c". What follows
  // the address is 27 characters long with its leading blank: 64 + 1 + 7 + 27 = 99 still fits, and
  // one more letter makes 100 and brings the anonymous form.
  struct Case {
    std::string address;
    std::string hello;
  } cases[] = {
      {"user@example.org", "user example.org VantrelCDPlayer(CDDB) 1.07"},
      {"", "username hostname VantrelCDPlayer(CDDB) 1.07"},
      {"nobody", "username hostname VantrelCDPlayer(CDDB) 1.07"},
      {"a@b@c", "a b@c VantrelCDPlayer(CDDB) 1.07"},
      {std::string(60, 'u') + "@" + std::string(7, 'h'),
       std::string(60, 'u') + " " + std::string(7, 'h') + " VantrelCDPlayer(CDDB) 1.07"},
      // A hello of exactly 99 characters, the most the text holds.
      {std::string(64, 'u') + "@" + std::string(7, 'h'),
       std::string(64, 'u') + " " + std::string(7, 'h') + " VantrelCDPlayer(CDDB) 1.07"},
      // Too long for the hello text (100 characters and more), or for the
      // 79-character work copy (an address of exactly 80): the anonymous
      // form, never a cut address.
      {std::string(65, 'u') + "@" + std::string(7, 'h'), "username hostname VantrelCDPlayer(CDDB) 1.07"},
      {std::string(73, 'u') + "@" + std::string(5, 'h'), "username hostname VantrelCDPlayer(CDDB) 1.07"},
      {std::string(78, 'u') + "@h", "username hostname VantrelCDPlayer(CDDB) 1.07"},
      // A blank would make more words of the hello than it has.
      {"a b@example.org", "username hostname VantrelCDPlayer(CDDB) 1.07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Ui().boxes.clear();
    // The 431 ends the dialogue right after the hello, without a "quit", so the received bytes are
    // the hello line and nothing more. The row's EmailAddress comes before the one Run() adds and
    // wins, even when it is empty; otherwise the second row would show user and example.org.
    Run({{Send(kGreeting), ReadLine(), Send("431 Handshake not successful, closing connection\r\n")}},
        {"RemotePort=PORT", "Options=0", "EmailAddress=" + c.address});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "cddb hello " + c.hello + "\n");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Remote server denies clients for the moment"});
    DetachDriver();
  }
}

// Written without Run(), which stages two tracks and gives no chance to change them before the
// query. The five words are cddb, query, the ID, the count 0 and the length; no offsets stand
// between the last two.
TEST_F(RemoteQueryTest, ADiscWithoutTracksSendsFiveWords) {
  ScriptServer server({{Send(kGreeting), ReadLine(), Send(kWelcome), ReadLine(), Send("202 No match\r\n")}});
  Attach({"RemoteServer=cddb.test", "RemotePort=" + std::to_string(server.port()), "RemoteTimeout=1"});
  StageTwoTrackDisc();
  // Set after staging, which fills in two tracks. The ID keeps its last two digits 02, so the
  // query sends the stored ID and doesn't work it out from the count.
  DiscToc.trackCount = 0;
  EXPECT_EQ(QueryRemoteServer(), 0);
  server.Stop();
  ASSERT_EQ(server.received().size(), 1u);
  // The script has no step for the "quit", yet it must be among the bytes: Stop() comes first, and
  // what was received includes it.
  EXPECT_NE(server.received()[0].find("\ncddb query 0d012c02 0 302\nquit\n"), std::string::npos);
}

// A server's words go into the next command and the record only when they
// are what they claim to be: a category of the table, an eight-digit hex
// disc ID, an entry of the disc read. The bytes the client sent show it.
TEST_F(RemoteQueryTest, HostileServerAnswers) {
  // The first line names the right disc, and the DISCID line another one. The DISCID line decides,
  // so the entry must be refused although it was asked for and came complete.
  const std::string otherDisc =
      "210 rock 0d012c02 CD database entry follows\r\n# xmcd\r\nDISCID=12345678\r\nDTITLE=Someone / Else\r\n"
      "TTITLE0=Not this disc\r\n.\r\n";
  // Each line but one breaks a rule for candidates: a category outside the table, an ID that isn't
  // eight hex digits, or no ID at all. The sound line is in capitals and must come out as "jazz"
  // and "0d012c02", which the read command then shows.
  const std::string badLines =
      "211 close matches\r\n"
      "ro\rck 0d012c02 A CR in the category\r\n"
      "ro&cmd=evil#x 0d012c02 A query string\r\n"
      "rock/../../x 0d012c02 A path\r\n"
      "rock 0d01zz02 Not hex\r\n"
      "rock 0d012c0 Seven digits\r\n"
      "rock 0d012c021 Nine digits\r\n"
      "rock\r\n"
      "JAZZ 0D012C02 The one sound line\r\n"
      ".\r\n";
  const std::string jazzEntry = "210 jazz 0d012c02\r\n# xmcd\r\nDISCID=0d012c02\r\nDTITLE=A / B\r\n.\r\n";
  // The outcome is checked in three places: what the user sees, what the server gets after the
  // query, and what the log says. The sent bytes matter most, since they show whether a word of
  // the server's answer found its way into a command.
  struct Case {
    const char* name;
    std::vector<Conversation> conversations;
    std::vector<std::string> profile;
    int result;
    std::vector<std::string> boxes;
    std::string sentAfterQuery;  // what the first connection received behind the query command
    const char* log;
  } cases[] = {
      {"200 with a query string for a category", {Cddbp({Send("200 ro&cmd=evil#x 0d012c02 T\r\n"), ReadLine()})},
       {"RemotePort=PORT"}, 0, {"Server error!"}, "quit\n", "Server reported some unsupported error!"},
      {"200 with a CR in its category", {Cddbp({Send("200 ro\rck 0d012c02 T\r\n"), ReadLine()})},
       {"RemotePort=PORT"}, 0, {"Server error!"}, "quit\n", "Server reported some unsupported error!"},
      {"200 with no category", {Cddbp({Send("200  0d012c02 T\r\n"), ReadLine()})}, {"RemotePort=PORT"}, 0,
       {"Server error!"}, "quit\n", "Server reported some unsupported error!"},
      {"200 with a category outside the table", {Cddbp({Send("200 pop 0d012c02 T\r\n"), ReadLine()})},
       {"RemotePort=PORT"}, 0, {"Server error!"}, "quit\n", "Server reported some unsupported error!"},
      {"200 Rock is the table's rock", {Cddbp({Send("200 Rock 0d012c02 T\r\n"), ReadLine(), Send(kEntry + ".\r\n"), ReadLine()})},
       {"RemotePort=PORT"}, 1, {}, "cddb read rock 0d012c02\nquit\n", nullptr},
      {"211 lines that are no candidates are skipped",
       {Cddbp({Send(badLines), ReadLine(), Send(jazzEntry), ReadLine()})}, {"RemotePort=PORT"}, 1, {},
       "cddb read jazz 0d012c02\nquit\n", "Bad candidate line skipped"},
      {"another disc's entry", {Cddbp({Send(kExact), ReadLine(), Send(otherDisc), ReadLine()})},
       {"RemotePort=PORT"}, 0, {}, "cddb read rock 0d012c02\nquit\n",
       "The entry read doesn't list disc ID 0d012c02"},
      // Over HTTP no read request is made at all.
      {"HTTP: 200 with a query string for a category",
       {{ReadRequest(), Send(kHttpOk + "200 ro&cmd=evil#x 0d012c02 T\r\n")}},
       {"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT"}, 0, {"Server error!"}, "quit\n",
       "Server reported some unsupported error!"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui().boxes.clear();
    Ui().dialogs.clear();
    EXPECT_EQ(Run(c.conversations, c.profile), c.result);
    EXPECT_EQ(Boxes(), c.boxes);
    // Also covers the HTTP row: a read request would have been a second connection and so a second
    // string.
    ASSERT_EQ(received.size(), 1u);
    // Behind the query's line, or behind the end of the HTTP request.
    std::size_t after = received[0].find("\r\n\r\n");
    // CDDBP commands end with LF alone, so an empty line of CR LF is found in an HTTP request and
    // nowhere else. With it, the rest starts 4 bytes further on; without it, behind the LF that
    // ends the "cddb query" line.
    after = after != std::string::npos ? after + 4 : received[0].find('\n', received[0].find("cddb query ")) + 1;
    EXPECT_EQ(received[0].substr(after), c.sentAfterQuery);
    if (c.log != nullptr) {
      EXPECT_TRUE(Logged(c.log)) << c.log;
    }
    if (c.result == 1) {
      EXPECT_TRUE(std::string("rock jazz").find(DiscRecord.category) != std::string::npos) << DiscRecord.category;
    } else {
      // A failed lookup leaves no part of an answer in the record, not even when an entry was read
      // to its end and then turned out to be another disc's.
      EXPECT_FALSE(DiscRecord.artist.has_value());
      EXPECT_FALSE(DiscRecord.discIds.has_value());
    }
    // The chooser shows the single sound line, with category and title divided by a tab. Skipped
    // lines must not leave empty rows, because the row chosen decides which category is read.
    if (std::string(c.name).starts_with("211")) {
      ASSERT_EQ(Ui().dialogs.size(), 1u);
      EXPECT_EQ(Ui().dialogs[0].opened.Of(1008).items, std::vector<std::string>{"jazz\tThe one sound line"});
      EXPECT_STREQ(DiscRecord.category, "jazz");
    }
    DetachDriver();
  }
}

// Settings that would change a command: a control character is refused when
// the profile is read (the default is taken), and what is left goes into an
// HTTP request percent-encoded. The exact request or hello shows it.
TEST_F(RemoteQueryTest, HostileSettingsNeverChangeACommand) {
  // The 404 and the 431 end the lookup after its first message, so what the server received is one
  // request or one hello that can be compared as a whole.
  const Conversation http404 = {ReadRequest(), Send("HTTP/1.0 404 Not Found\r\n\r\n")};
  const Conversation helloRefused = {Send(kGreeting), ReadLine(), Send("431 no\r\n")};
  const std::string query = "?cmd=cddb+query+0d012c02+2+150+13650+302";
  // Stops in front of the host name, because rows with another RemoteHTTPServer expect another
  // name there.
  const std::string head = "&hello=user+example.org+VantrelCDPlayer(CDDB)+1.07&proto=1 HTTP/1.0\r\nHost: ";
  const std::string hello = head + "www.cddb.test\r\n\r\n";
  const std::string anonymous = "cddb hello username hostname VantrelCDPlayer(CDDB) 1.07\n";
  // The encoding depends on the place. In the hello parameter a blank becomes a plus, so a real
  // plus must become %2B, and & and = are encoded because they would start a new parameter. In the
  // path and the server name a blank becomes %20, as a bare one would end the URL; a ? in the path
  // becomes %3F, so that the query string begins at the driver's own.
  struct Case {
    std::vector<std::string> profile;
    std::vector<Conversation> conversations;
    std::string sent;      // all that the server received; empty: no connection at all
    const char* log;       // a line that must be in the log, or nullptr
  } cases[] = {
      {{"Options=32", "EmailAddress=a&b=c+d%e#f@x.org"}, {http404},
       "GET /~cddb/cddb.cgi" + query +
           "&hello=a%26b%3Dc%2Bd%25e%23f+x.org+VantrelCDPlayer(CDDB)+1.07&proto=1 HTTP/1.0\r\nHost: www.cddb.test\r\n\r\n",
       nullptr},
      {{"Options=32", "RemoteHTTPPath=/cgi bin/cddb.cgi?x#y"}, {http404},
       "GET /cgi%20bin/cddb.cgi%3Fx%23y" + query + hello, nullptr},
      {{"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT",
        "RemoteHTTPServer=www.cddb.test\rHost: other.example"},
       {http404}, "GET http://http.cddb.vantrel.example/~cddb/cddb.cgi" + query + head + "http.cddb.vantrel.example\r\n\r\n",
       "Setting RemoteHTTPServer refused: it holds a control character; the default is used"},
      {{"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT",
        "RemoteHTTPServer=www.cddb.test HTTP/1.0"},
       {http404}, "GET http://www.cddb.test%20HTTP/1.0/~cddb/cddb.cgi" + query + head + "www.cddb.test%20HTTP/1.0\r\n\r\n",
       nullptr},
      {{"Options=96", "RemoteProxyServer=proxy.test\x01", "RemoteProxyPort=PORT"}, {}, "",
       "Setting RemoteProxyServer refused: it holds a control character; the default is used"},
      {{"RemotePort=PORT", "EmailAddress=me@example.org\rcddb read rock 0d012c02"}, {helloRefused}, anonymous,
       "Setting EmailAddress refused: it holds a control character; the default is used"},
      // The default server, which the tests' resolver does not know.
      {{"RemotePort=PORT", "RemoteServer=cddb.test\rquit"}, {}, "", "gethostbyname() failed"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.profile.back());
    Ui().boxes.clear();
    // The result is 0 in each row, as no server here gives an entry. The redirect is on so that a
    // connection to whatever host and port the settings lead to arrives at the script server and
    // is seen.
    EXPECT_EQ(Run(c.conversations, c.profile, true), 0);
    // In these rows the default name takes the place of the refused one and the lookup ends before
    // a connection is made, so there must be no string at all, not an empty one.
    if (c.sent.empty()) {
      EXPECT_TRUE(received.empty());
    } else {
      ASSERT_EQ(received.size(), 1u);
      // Compared in full and not by its beginning, so an added header line or a second command
      // behind the first would be noticed.
      EXPECT_EQ(received[0], c.sent);
    }
    if (c.log != nullptr) {
      EXPECT_TRUE(Logged(c.log)) << c.log;
    }
    DetachDriver();
  }
}

// Every fault ends with 0 (or as the row says), nothing open, discId restored.
TEST_F(RemoteQueryTest, FaultTable) {
  // Far longer than the part of a line that is kept. The client has to read the rest up to the LF
  // and drop it, or it would take the remainder for further lines and miss its place in the
  // dialogue.
  const std::string longLine = "TTITLE1=" + std::string(100000, 'x') + "\r\n";
  // A row needs a counterpart of the same name in the map "told" below. The clock values add up
  // from the pause and the waits: 200 + 1000 for a silent server with RemoteTimeout=1, or five
  // silences of 200 ms after the pause. The endless list would take 300 bytes x 50 ms = 15 s; it
  // is cut off at 4 x 1 s, and those 4000 ms include the pause.
  struct Case {
    const char* name;
    std::vector<Conversation> conversations;
    std::vector<std::string> profile;
    int result;
    std::vector<std::string> boxes;
    std::vector<std::string> logs;  // prefixes of log lines that must be there
    const char* sentEnd;            // what the first connection's bytes end with; nullptr: no check
    // How far the testing clock moved during the query (the fixed pause,
    // then the waits that ran out); 0: no check.
    std::uint32_t clockMs = 0;
  } cases[] = {
      {"refused connection", {}, {"RemotePort=1"}, 0, {"Failed to connect to remote server!"},
       {"connect() failed 111"}, nullptr},
      {"name that doesn't resolve", {}, {"RemotePort=PORT", "RemoteServer=nowhere.invalid"}, 0, {},
       {"gethostbyname() failed"}, nullptr},
      {"greeting 432", {{Send("432 No connections allowed: permission denied\r\n")}}, {"RemotePort=PORT"}, 0,
       {"Remote server denies clients for the moment"}, {"Remote server denies clients for the moment"}, ""},
      {"hello refused", {{Send(kGreeting), ReadLine(), Send("431 Handshake not successful\r\n")}},
       {"RemotePort=PORT"}, 0, {"Remote server denies clients for the moment"}, {}, "\n"},
      {"query answers 202", {Cddbp({Send("202 No match for disc ID 0d012c02.\r\n"), ReadLine()})},
       {"RemotePort=PORT"}, 0, {}, {"No match on remote server!"}, "\nquit\n"},
      {"query answers 210", {Cddbp({Send("210 OK, matches found\r\n"), ReadLine()})}, {"RemotePort=PORT"}, 0,
       {"Server error!"}, {"Server reported some unsupported error!"}, "\nquit\n"},
      {"query answers 403", {Cddbp({Send("403 Database entry is corrupt\r\n"), ReadLine()})}, {"RemotePort=PORT"},
       0, {"Server error!"}, {"Server reported some unsupported error!"}, "\nquit\n"},
      {"query answers garbage", {Cddbp({Send("\x01\xff garbage\r\n"), ReadLine()})}, {"RemotePort=PORT"}, 0,
       {"Server error!"}, {"Server reported some unsupported error!"}, "\nquit\n"},
      {"200 without a category end", {Cddbp({Send("200 rock\r\n"), ReadLine()})}, {"RemotePort=PORT"}, 0,
       {"Server error!"}, {"Server reported some unsupported error!"}, "\nquit\n"},
      {"200 without a category end, LF alone", {Cddbp({Send("200 rock\n"), ReadLine()})}, {"RemotePort=PORT"}, 0,
       {"Server error!"}, {"Server reported some unsupported error!"}, "\nquit\n"},
      {"close in the middle of an entry",
       {Cddbp({Send(kExact), ReadLine(), Send(kEntry.substr(0, 90)), CloseNow()})}, {"RemotePort=PORT"}, 0, {},
       {"GetString() failed"}, "cddb read rock 0d012c02\n"},
      {"an entry that never sends the dot", {Cddbp({Send(kExact), ReadLine(), Send(kEntry)})},
       {"RemotePort=PORT"}, 0, {}, {"GetString() failed"}, "cddb read rock 0d012c02\n"},
      {"a server that accepts and says nothing", {{}}, {"RemotePort=PORT"}, 0, {},
       {"GetString() failed"}, "", 200 + 1000},
      {"a server that says nothing for RemoteTimeout 2", {{}}, {"RemotePort=PORT", "RemoteTimeout=2"}, 0, {},
       {"GetString() failed"}, "", 200 + 2000},
      // The silence before each byte adds up: five bytes 200 ms apart make
      // the second of RemoteTimeout 1.
      {"a byte after every 200 ms of silence outlasts RemoteTimeout 1", {{Trickle(kGreeting, 200)}},
       {"RemotePort=PORT"}, 0, {}, {"GetString() failed"}, "", 200 + 1000},
      {"hello answered with 201", {{Send(kGreeting), ReadLine(), Send("201 hello\r\n")}}, {"RemotePort=PORT"}, 0,
       {"Remote server denies clients for the moment"}, {}, "\n"},
      // Each line comes in time, but the list never ends: the lookup's
      // deadline (4 x RemoteTimeout) ends it as a miss.
      {"a list that never ends",
       {Cddbp({Send("211 close matches\r\n"), Trickle(Repeated("x\r\n", 100), 50)})},
       {"RemotePort=PORT"}, 0, {}, {"Remote lookup given up: the server took more than 4 seconds"}, nullptr, 4000},
      {"one byte every 50 ms within RemoteTimeout 8",
       {{Drip("201 ok\r\n"), ReadLine(), Drip("200 hi\r\n"), ReadLine(), Send(kExact), ReadLine(),
         Send(kEntry + ".\r\n"), ReadLine()}},
       {"RemotePort=PORT", "RemoteTimeout=8"}, 1, {}, {"Connection ok!"}, "\nquit\n"},
      {"a 100,000-character line", {Cddbp({Send(kExact), ReadLine(), Send(kEntry + longLine + ".\r\n"), ReadLine()})},
       {"RemotePort=PORT"}, 1, {}, {}, "\nquit\n"},
      {"HTTP query answered 404", {{ReadRequest(), Send("HTTP/1.0 404 Not Found\r\n\r\nnope\r\n")}},
       {"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT"}, 0,
       {"URL not found on remote server!"}, {"GET failed"}, "\r\n\r\n"},
      {"HTTP status line that is no HTTP status", {{ReadRequest(), Send("200 rock 0d012c02 T\r\n")}},
       {"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT"}, 0,
       {"URL not found on remote server!"}, {"GET failed"}, "\r\n\r\n"},
      {"HTTP header that never ends", {{ReadRequest(), Send("HTTP/1.0 200 OK\r\nX: y\r\n")}},
       {"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT"}, 0, {}, {"GetString() failed"},
       "\r\n\r\n"},
      {"HTTP query answers 202", {{ReadRequest(), Send(kHttpOk + "202 No match\r\n")}},
       {"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT"}, 0, {},
       {"No match on remote server!"}, "\r\n\r\nquit\n"},
      {"HTTP read body without the dot",
       {{ReadRequest(), Send(kHttpOk + kExact)}, {ReadRequest(), Send(kHttpOk + kEntry), CloseNow()}},
       {"Options=96", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT"}, 0, {}, {"GetString() failed"},
       nullptr},
      {"HTTP proxy name that doesn't resolve", {},
       {"Options=96", "RemoteProxyServer=nowhere.invalid", "RemoteProxyPort=PORT"}, 0, {},
       {"Query using HTTP proxy on port", "gethostbyname() failed"}, nullptr},
  };
  // What each row's outcome record says: the word, and how its reason begins.
  const std::map<std::string, std::pair<OutcomeWord, std::string>> told = {
      {"refused connection",
       {OutcomeWord::Failed, "Failed to connect to remote server! (cddb.test, port 1: Connection refused)"}},
      {"name that doesn't resolve",
       {OutcomeWord::Failed, "the server name nowhere.invalid (RemoteServer) is a placeholder"}},
      {"greeting 432",
       {OutcomeWord::Refused,
        "Remote server denies clients for the moment. The server answered: \"432 No connections"
        " allowed"}},
      {"hello refused",
       {OutcomeWord::Refused, "Remote server denies clients for the moment. The server answered: \"431 Handshake"}},
      {"query answers 202", {OutcomeWord::NoEntry, ""}},
      {"query answers 210", {OutcomeWord::ServerError, "Server error! The server answered: \"210 OK, matches found\""}},
      {"query answers 403",
       {OutcomeWord::ServerError, "Server error! The server answered: \"403 Database entry is corrupt\""}},
      {"query answers garbage", {OutcomeWord::ServerError, "Server error! The server answered: \""}},
      {"200 without a category end", {OutcomeWord::ServerError, "Server error! The server answered: \"200 rock\""}},
      {"200 without a category end, LF alone",
       {OutcomeWord::ServerError, "Server error! The server answered: \"200 rock\""}},
      {"close in the middle of an entry",
       {OutcomeWord::Failed, "the server closed the connection before its answer was complete"}},
      {"an entry that never sends the dot",
       {OutcomeWord::TimedOut, "the server did not answer within 1 second (RemoteTimeout)"}},
      {"a server that accepts and says nothing",
       {OutcomeWord::TimedOut, "the server did not answer within 1 second (RemoteTimeout)"}},
      {"a server that says nothing for RemoteTimeout 2",
       {OutcomeWord::TimedOut, "the server did not answer within 2 seconds (RemoteTimeout)"}},
      {"a byte after every 200 ms of silence outlasts RemoteTimeout 1",
       {OutcomeWord::TimedOut, "the server did not answer within 1 second (RemoteTimeout)"}},
      {"hello answered with 201",
       {OutcomeWord::Refused, "Remote server denies clients for the moment. The server answered: \"201 hello\""}},
      {"a list that never ends",
       {OutcomeWord::TimedOut,
        "the server did not answer within 4 seconds, the most one exchange may take (4 x"
        " RemoteTimeout)"}},
      {"one byte every 50 ms within RemoteTimeout 8", {OutcomeWord::FoundRemote, ""}},
      {"a 100,000-character line", {OutcomeWord::FoundRemote, ""}},
      {"HTTP query answered 404",
       {OutcomeWord::ServerError, "URL not found on remote server! The server answered \"HTTP/1.0 404 Not Found\""}},
      {"HTTP status line that is no HTTP status",
       {OutcomeWord::ServerError, "URL not found on remote server! The server answered \"200 rock"}},
      {"HTTP header that never ends", {OutcomeWord::TimedOut, "the server did not answer within 1 second"}},
      {"HTTP query answers 202", {OutcomeWord::NoEntry, ""}},
      {"HTTP read body without the dot",
       {OutcomeWord::Failed, "the server closed the connection before its answer was complete"}},
      {"HTTP proxy name that doesn't resolve",
       {OutcomeWord::Failed, "the server name nowhere.invalid (RemoteProxyServer) is a placeholder"}},
  };

  // Time as the driver asks for it, on any machine.
  platform::testing::FreezeMonotonic();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui().boxes.clear();
    // The clock is frozen and moves on by the driver's pauses and waits alone, so the difference
    // can be compared exactly and doesn't depend on the machine. Being unsigned, it is right even
    // if the counter wraps.
    const std::uint32_t start = platform::MonotonicMs();
    int result = Run(c.conversations, c.profile);
    if (c.clockMs > 0) {
      EXPECT_EQ(platform::MonotonicMs() - start, c.clockMs);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Boxes(), c.boxes);
    for (const std::string& log : c.logs) EXPECT_TRUE(Logged(log)) << log;
    // at() throws for a name that isn't in the map, so a row added to one table and not to the
    // other fails here and doesn't pass unchecked.
    const auto& [word, reason] = told.at(c.name);
    EXPECT_EQ(LastOutcome.word, word) << WordText(LastOutcome.word) << ": " << LastOutcome.reason;
    // Only the beginning is compared, as the tail may hold further details. An empty text in the
    // map matches any reason, so for those rows the word alone is tested.
    EXPECT_TRUE(LastOutcome.reason.starts_with(reason)) << LastOutcome.reason;
    // An empty sentEnd fits any bytes, but unlike nullptr it still demands that a connection was
    // made. Rows in which none comes about must use nullptr.
    if (c.sentEnd != nullptr) {
      ASSERT_FALSE(received.empty());
      std::string end = c.sentEnd;
      // The length is compared first: with fewer bytes than expected the subtraction would wrap,
      // and compare() would throw for a position past the end.
      EXPECT_TRUE(received[0].size() >= end.size() &&
                  received[0].compare(received[0].size() - end.size(), end.size(), end) == 0)
          << received[0];
    }
    // A line is kept up to 8191 characters. "TTITLE1=" takes 8 of them, so 8183 x's are left, and
    // they follow the title from the entry's earlier TTITLE1 line. That the dot and the "quit"
    // still came in order shows that the rest was read away.
    if (std::string(c.name) == "a 100,000-character line") {
      // What fits of the long line, and the dialogue stayed in step.
      EXPECT_EQ(DiscRecord.trackTitles[1].value_or("-"), "Salt on the Wire" + std::string(8191 - 8, 'x'));
    }
    DetachDriver();
  }
}

// An entry of today's service at level 6: UTF-8, with the lines level 5
// added (DYEAR, DGENRE).
const std::string kUtf8Entry =
    "210 folk 0d012c02 CD database entry follows (until terminating `.')\r\n"
    "# xmcd\r\n"
    "DISCID=0d012c02\r\n"
    "DTITLE=\xd0\x91\xd0\xb5\xd0\xbb\xd0\xb0\xd1\x8f \xd0\xa0\xd0\xb5\xd0\xba\xd0\xb0 / \xe9\x9d\x92\xe3\x81\x84\xe6\x9c\x88\r\n"
    "DYEAR=2019\r\n"
    "DGENRE=Folk\r\n"
    "TTITLE0=\xd0\x9f\xd0\xb5\xd1\x80\xd0\xb2\xd1\x8b\xd0\xb9 \xd1\x81\xd0\xbd\xd0\xb5\xd0\xb3\r\n"
    "TTITLE1=\xe6\x98\xa5\xe3\x81\xae\xe9\x9b\xa8\r\n"
    ".\r\n";
// The bytes of the DTITLE above, to be found unchanged in the artist field. They are the same
// whether the entry is taken as UTF-8 or not; what differs is the flag beside them.
const std::string kUtf8Title =
    "\xd0\x91\xd0\xb5\xd0\xbb\xd0\xb0\xd1\x8f \xd0\xa0\xd0\xb5\xd0\xba\xd0\xb0 / \xe9\x9d\x92\xe3\x81\x84\xe6\x9c\x88";

// Asks through the driver's public call and joins text and result, so that one comparison covers
// both. "UTF-8 6" is the five characters with their terminating zero counted; " -1" is an empty
// text with the failure value. The buffer isn't initialised, so the driver must write the empty
// text itself on failure.
std::string CharsetInfo() {
  char key[] = "charset";
  char buffer[64];
  int result = DBGetInfo(0, key, buffer);
  return std::string(buffer) + " " + std::to_string(result);
}

// ProtocolLevel=6 over CDDBP: "proto 6" after the hello; the level the
// server grants decides whether the entry is taken as UTF-8.
TEST_F(RemoteQueryTest, CddbpAsksForProtocolLevel6) {
  // The byte f6 can't occur in UTF-8, so this entry shows its charset by its content, whatever
  // level was agreed on.
  const std::string latin1Entry =
      "210 folk 0d012c02 CD database entry follows\r\nDISCID=0d012c02\r\nDTITLE=Bj\xf6rk / Homog\xe9nic\r\n.\r\n";
  // Its bytes could be either; it came at level 6, so it is UTF-8, and text
  // the user types into it goes in as UTF-8.
  const std::string asciiEntry =
      "210 folk 0d012c02 CD database entry follows\r\nDISCID=0d012c02\r\nDTITLE=Bjork / Homogenic\r\n.\r\n";
  // Both the agreed level and the entry's bytes have a say. The flag is set when level 6 is in
  // force and the bytes are valid UTF-8: "granted" and "already so" (201 and 502) put it in force,
  // 501 doesn't. The same UTF-8 bytes at level 1 leave it unset, and so does Latin-1 text at level
  // 6.
  struct Case {
    const char* name;
    const char* level;             // the setting
    const char* protoAnswer;       // nullptr: no "proto" is sent
    const std::string* entry;
    bool utf8;
    const char* log;
  } cases[] = {
      {"granted", "6", "201 OK, CDDB protocol level now: 6\r\n", &kUtf8Entry, true, nullptr},
      {"already so", "6", "502 Protocol level already 6.\r\n", &kUtf8Entry, true, nullptr},
      {"refused: level 1 goes on", "6", "501 Illegal protocol level.\r\n", &kUtf8Entry, false,
       "Protocol level 6 refused; the lookup goes on at level 1"},
      {"level 1: no proto command", "1", nullptr, &kUtf8Entry, false, nullptr},
      {"granted, but Latin-1 sent", "6", "201 OK, CDDB protocol level now: 6\r\n", &latin1Entry, false,
       "The entry read at protocol level 6 is not UTF-8: ISO-8859-1"},
      {"granted, an entry in ASCII", "6", "201 OK, CDDB protocol level now: 6\r\n", &asciiEntry, true, nullptr},
      {"level 1, an entry in ASCII", "1", nullptr, &asciiEntry, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Not built with Cddbp(), because the "proto" exchange lies between the hello and the query.
    // The second ReadLine() takes "proto 6" where one is expected and the query where not.
    Conversation talk = {Send(kGreeting), ReadLine(), Send(kWelcome), ReadLine()};
    // Added as a pair: the answer to "proto", then the reading of the query that follows it.
    // Without an answer in the row, the query has already been read by the step before.
    if (c.protoAnswer != nullptr) talk.insert(talk.end(), {Send(c.protoAnswer), ReadLine()});
    talk.insert(talk.end(), {Send("200 folk 0d012c02 T\r\n"), ReadLine(), Send(*c.entry), ReadLine()});
    EXPECT_EQ(Run({talk}, {"RemotePort=PORT", std::string("ProtocolLevel=") + c.level}), 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "cddb hello " + kHello + "\n" + (c.protoAnswer ? "proto 6\n" : "") + kQuery +
                               "\ncddb read folk 0d012c02\nquit\n");
    EXPECT_EQ(DiscRecord.utf8, c.utf8);
    EXPECT_EQ(CharsetInfo(), c.utf8 ? "UTF-8 6" : " -1");
    // Tells the entry by its address, as the rows point to the strings themselves. The title is
    // checked at level 1 too: the bytes arrive unchanged there, though they aren't marked as
    // UTF-8.
    if (c.entry == &kUtf8Entry) {
      EXPECT_EQ(DiscRecord.artist.value_or("-"), kUtf8Title);
    }
    if (c.log != nullptr) {
      EXPECT_TRUE(Logged(c.log)) << c.log;
    }
    EXPECT_TRUE(Boxes().empty());
    DetachDriver();
  }
}

// Over HTTP each request names the level, and carries the Host field of the
// CDDB server, through a proxy as well.
TEST_F(RemoteQueryTest, HttpAtProtocolLevel6) {
  const std::string end = "&proto=6 HTTP/1.0\r\nHost: www.cddb.test\r\n\r\n";
  // The two ways to the server: with 32 the request goes to it directly and the proxy settings
  // stay unused, with 96 it goes through the proxy. The redirect serves the first, which connects
  // to port 80.
  for (const char* options : {"Options=32", "Options=96"}) {
    SCOPED_TRACE(options);
    int result = Run({{ReadRequest(), Send(kHttpOk + "200 folk 0d012c02 T\r\n")},
                      {ReadRequest(), Send(kHttpOk + kUtf8Entry), CloseNow()}},
                     {options, "ProtocolLevel=6", "RemoteProxyServer=proxy.test", "RemoteProxyPort=PORT"}, true);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(received.size(), 2u);
    // The read must name the level as well as the query: the two are separate connections, and
    // nothing agreed on in the first holds for the second.
    for (const std::string& request : received) {
      EXPECT_EQ(request.substr(request.size() - end.size()), end) << request;
    }
    EXPECT_TRUE(DiscRecord.utf8);
    EXPECT_EQ(DiscRecord.trackTitles[1].value_or("-"), "\xe6\x98\xa5\xe3\x81\xae\xe9\x9b\xa8");
    DetachDriver();
  }
}

// At level 6 a disc the service holds in several categories is a 210 list
// of exact matches, chosen from as a 211 list is; at level 1 a 210 answer
// to a query stays a server error (FaultTable).
TEST_F(RemoteQueryTest, ExactMatchesListedAtLevel6AreChosenFrom) {
  // Picks the second line and then confirms. The first would be taken without a selection, so
  // "soundtrack" in the read command shows that the choice was followed.
  Ui().dialogScript = {"select 1008 2", "press 1"};
  // The literal is divided after \xad because the next letter, c, is a hex digit and would be
  // taken into the escape. The two parts are joined again by the compiler.
  const std::string list =
      "210 Found exact matches, list follows (until terminating `.')\r\n"
      "classical 0d012c02 Orquesta del Faro / Nocturnos\r\n"
      "soundtrack 0d012c02 Orquesta del Faro / Nocturnos (pel\xc3\xad" "cula)\r\n.\r\n";
  int result = Run({{Send(kGreeting), ReadLine(), Send(kWelcome), ReadLine(),
                     Send("201 OK, CDDB protocol level now: 6\r\n"), ReadLine(), Send(list), ReadLine(),
                     Send("210 soundtrack 0d012c02\r\nDISCID=0d012c02\r\nDTITLE=A / B\r\n.\r\n"), ReadLine()}},
                   {"RemotePort=PORT", "ProtocolLevel=6"});
  EXPECT_EQ(result, 1);
  ASSERT_EQ(Ui().dialogs.size(), 1u);
  EXPECT_EQ(Ui().dialogs[0].opened.Of(1008).items,
            (std::vector<std::string>{"classical\tOrquesta del Faro / Nocturnos",
                                      "soundtrack\tOrquesta del Faro / Nocturnos (pel\xc3\xad" "cula)"}));
  // Both lines have the same disc ID, so the category alone tells the matches apart, and it must
  // be the chosen one.
  EXPECT_NE(received[0].find("\ncddb read soundtrack 0d012c02\n"), std::string::npos) << received[0];
  EXPECT_STREQ(DiscRecord.category, "soundtrack");
  EXPECT_TRUE(Logged("Several exact matches! Building list!"));
}

// A refusal of the 5xx class is quoted in the box, so that the user learns
// what to change; other refusals keep their plain box.
TEST_F(RemoteQueryTest, AServersRefusalIsQuoted) {
  // The quote leaves out the code and the blank behind it and ends before the CR LF, which gives
  // the text in "quoted".
  const std::string unknown = "500 Unknown developer email for user@example.org: register it first.\r\n";
  const std::string quoted = " The server says: \"Unknown developer email for user@example.org: register it first.\"";
  // Longer than what a box shows: 200 characters are kept and "..." is added. The control sequence
  // lies behind the cut, so nothing of it may appear.
  const std::string longText = "503 " + std::string(250, 'x') + "\x1b[2J\r\n";
  // The box's first sentence depends on the stage: a refused greeting or hello means that the
  // server denies clients, while a refused query is a server error. Over HTTP the hello is part of
  // the query request, so its refusal falls under the second. In the control character row just
  // the bytes 7f, 1b and 07 go; the printable "[31m" behind the escape stays.
  struct Case {
    const char* name;
    std::vector<Conversation> conversations;
    std::vector<std::string> profile;
    std::string box;
  } cases[] = {
      {"CDDBP hello", {{Send(kGreeting), ReadLine(), Send(unknown)}}, {"RemotePort=PORT"},
       "Remote server denies clients for the moment." + quoted},
      {"CDDBP greeting", {{Send("502 No more connections allowed\r\n")}}, {"RemotePort=PORT"},
       "Remote server denies clients for the moment. The server says: \"No more connections allowed\""},
      {"CDDBP hello 431", {{Send(kGreeting), ReadLine(), Send("431 Handshake not successful\r\n")}},
       {"RemotePort=PORT"}, "Remote server denies clients for the moment"},
      {"CDDBP query", {Cddbp({Send("500 Command syntax error\r\n"), ReadLine()})}, {"RemotePort=PORT"},
       "Server error! The server says: \"Command syntax error\""},
      {"HTTP hello", {{ReadRequest(), Send(kHttpOk + unknown)}}, {"Options=32"}, "Server error!" + quoted},
      {"control characters inside the text",
       {{Send(kGreeting), ReadLine(), Send("500 Bad\x7f \x1b[31mhello\x07 text\r\n")}}, {"RemotePort=PORT"},
       "Remote server denies clients for the moment. The server says: \"Bad [31mhello text\""},
      {"a long text with control characters",
       {{Send(kGreeting), ReadLine(), Send(longText)}}, {"RemotePort=PORT"},
       "Remote server denies clients for the moment. The server says: \"" + std::string(200, 'x') + "...\""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ui().boxes.clear();
    EXPECT_EQ(Run(c.conversations, c.profile, true), 0);
    // Exactly one box, compared in full, so a quote added to the 431 row, or a second box for the
    // same refusal, would fail.
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    DetachDriver();
  }
}

}  // namespace
}  // namespace vcddb::test
