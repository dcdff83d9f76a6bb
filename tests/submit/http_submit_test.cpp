// DBInternetSend with SubmitMethod=http against scripted servers on
// 127.0.0.1: the POST as the service reads it (the request, its headers, the
// entry as the body), its character set, where it goes, and every ending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/vcddb.h"
#include "localdb/entry_writer.h"
#include "platform/host_cdaudio.h"
#include "platform/net.h"
#include "platform/testing/doubles.h"
#include "submit/http_submit.h"
#include "tests/remote/script_server.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"

namespace vcddb::test {
namespace {

using platform::testing::Ui;

// Submits a staged entry through DBInternetSend to a scripted HTTP server and checks the bytes
// that arrived, the message boxes, the log and the entry's revision. A test calls AttachWith, then
// StageEntry, which looks up a virtual disc and fills in the entry, then Submit, which runs the
// server around the call and returns what it received. The resolver and connect hooks turn the
// driver's own choice of host and port towards the local server, while LastConnectPort keeps the
// port it asked for. The entry, the disc and the boxes are global state, so tables of cases reset
// the boxes and detach between cases.
constexpr platform::WindowHandle kWindow = 0x4711;
constexpr const char* kQuestion = "Are You sure You want to send this entry to the CDDB repository?";
// The ID follows from the offsets at 75 frames a second. The tracks start at 150 / 75 = 2 s and
// 13650 / 75 = 182 s, with digit sums 2 and 1 + 8 + 2 = 11, together 13 = 0d. The length is 22651
// / 75 = 302 s less 2 s, 300 = 012c, and there are 02 tracks.
constexpr const char* kDiscToc = "1 2 22651 150 13650";  // disc ID 0d012c02
// Ends with the blank line that closes the header, so a test appends the service's answer as the
// body.
const std::string kHttpOk = "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n\r\n";
const std::string kTested = "200 OK, submission has been checked (test mode); nothing was added.\r\n";
// The box quotes the service's line without its line end.
const std::string kTestedBox =
    "Entry submitted as a test only (SubmitMode=test): the server checked it and added nothing. The server says: "
    "\"200 OK, submission has been checked (test mode); nothing was added.\"";

class HttpSubmitTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    InstallTestResolver();
  }
  void TearDown() override {
    // The hooks are global to the process; left in place they would act on the tests that run
    // after this one.
    RedirectConnects(0);
    platform::SetResolverHook(nullptr);
    DriverTest::TearDown();
    for (platform::CdDevice d : devices) platform::CloseCdDevice(d);
  }

  // Lines in extra come first, so they win over the defaults.
  void AttachWith(std::vector<std::string> lines = {}) {
    // RemoteTimeout is 1 instead of the default 30, so the case in which the server stays silent
    // ends soon. The log is on because Logged reads it.
    lines.insert(lines.end(), {"Options=0", "LOGFILE=1", "SubmitMethod=http", "RemoteHTTPServer=www.cddb.test",
                               "EmailAddress=me@example.org", "RemoteTimeout=1"});
    Attach(lines);
  }

  // The disc looked up (a miss) and the entry filled in as a person would.
  void StageEntry(const char* artist = "Some Artist") {
    platform::CdDevice device = 0;
    std::string error;
    ASSERT_TRUE(platform::OpenVirtualDisc(kDiscToc, device, error)) << error;
    devices.push_back(device);
    char id[16] = {};
    // Has to come before the calls to Set, which pass DiscToc.discId as the disc they mean.
    DBGetDiscID(device, id);
    ASSERT_STREQ(id, "0d012c02");
    Set("ARTIST", artist);
    Set("TITLE", "A Record");
    Set("CATEGORY", "Rock");
    std::vector<std::string> titles = {"First light", "Second wind"};
    // The pointers refer to the strings in titles, which therefore must stay alive and unchanged
    // until DBSetTrackTitles has returned.
    std::vector<char*> array;
    for (std::string& t : titles) array.push_back(t.data());
    DBSetTrackTitles(0, array.data(), static_cast<int32_t>(array.size()));
  }

  void Set(const char* key, const char* value) {
    std::string k = key;
    DBSetInfo(DiscToc.discId, k.data(), value);
  }

  // Runs DBInternetSend, answering Yes, with servers playing conversations
  // (none: the connection is refused, the server gone before it); what they
  // received. No descriptor may be left open.
  std::vector<std::string> Submit(std::vector<Conversation> conversations) {
    // Counted before the server exists and again after it is gone, so a difference is a descriptor
    // left behind by the exchange.
    int descriptors = OpenDescriptorCount();
    std::vector<std::string> received;
    {
      // Read before the move, which leaves conversations without its contents.
      const bool listening = !conversations.empty();
      ScriptServer server(std::move(conversations));
      // Stop closes the listener but port() keeps its number, so the driver is sent to a port
      // where nobody listens any more.
      if (!listening) server.Stop();
      RedirectConnects(server.port());
      Ui().answers.push_back(platform::IDYES);
      DBInternetSend(kWindow);
      // The join inside Stop makes received() complete: the server reads on after its last step
      // until the driver closes, which is how the request's body gets in.
      server.Stop();
      received = server.received();
    }
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a descriptor was left open";
    return received;
  }

  // The texts shown, without the question that Submit answers, each marked with whether the host's
  // window owned the box. The caption is checked on the way, for the question too.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : Ui().boxes) {
      EXPECT_EQ(b.caption, "Vantrel CD Player - CDDB driver");
      if (b.text != kQuestion) out.push_back((b.owner == kWindow ? "window: " : "none: ") + b.text);
    }
    return out;
  }

  // rfind with position 0 can match at the start only, so this tests for a prefix; callers may
  // leave out the rest of a message.
  bool Logged(const std::string& prefix) const {
    for (const std::string& m : LogMessages())
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // The entry as the writer gives it for a submission, LF line ends.
  static std::string Entry() {
    // Built from the current global record, so it must be called after Submit: the submission
    // raises the revision, and the body sent holds the new number.
    std::string entry;
    WriteEntry(entry, false, "\n");
    return entry;
  }

  // The complete request head in the exact order expected. Host is passed as it should appear,
  // with the port when it is not 80, and length is the body's size in bytes.
  static std::string Head(const std::string& requestLine, const std::string& host, const std::string& mode,
                          const std::string& charset, std::size_t length) {
    return requestLine + "\r\nHost: " + host + "\r\nCategory: rock\r\nDiscid: 0d012c02\r\nUser-Email: me@example.org\r\n"
           "Submit-Mode: " + mode + "\r\nCharset: " + charset + "\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  }

  std::vector<platform::CdDevice> devices;
};

TEST_F(HttpSubmitTest, PostsTheEntryWithTheServicesHeaders) {
  AttachWith();
  StageEntry();
  std::vector<std::string> received = Submit({{ReadRequest(), Send(kHttpOk + kTested)}});
  ASSERT_EQ(received.size(), 1u);
  const std::string body = Entry();
  // Compared as a whole, so an extra header, another order or a wrong Content-Length fails as
  // well.
  EXPECT_EQ(received[0], Head("POST /~cddb/submit.cgi HTTP/1.0", "www.cddb.test", "test", "ISO-8859-1", body.size()) +
                             body);
  EXPECT_EQ(LastConnectPort(), 80);
  EXPECT_EQ(DiscRecord.revision, 1);
  EXPECT_NE(body.find("\n# Revision: 1\n"), std::string::npos);
  EXPECT_NE(body.find("\nDTITLE=Some Artist / A Record\n"), std::string::npos);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"window: " + kTestedBox});
  EXPECT_TRUE(Logged("Send HTTP"));
  EXPECT_TRUE(Logged("Connected to www.cddb.test"));
  EXPECT_TRUE(Logged("Submission accepted: 200 OK, submission has been checked"));
  EXPECT_FALSE(Logged("Send SMTP"));
}

// The service knows UTF-8 and ISO-8859-1. The body is the entry as it is,
// but Windows-1252 text, which has characters ISO-8859-1 lacks, goes as
// UTF-8; an entry read as UTF-8 says UTF-8 while it is still ASCII.
TEST_F(HttpSubmitTest, TheCharsetIsTheEntrysOwn) {
  // The artist as staged, the flag for an entry read as UTF-8, and the charset and bytes expected
  // on the wire. In the Windows-1252 case the byte 93 becomes e2 80 9c and the byte 80, the euro
  // sign, becomes e2 82 ac. The Latin-1 f6 goes out as it is.
  struct Case {
    const char* name;
    std::string artist;
    bool readAsUtf8;
    const char* charset;
    std::string sentArtist;
  } cases[] = {
      {"ASCII", "Some Artist", false, "ISO-8859-1", "Some Artist"},
      {"ASCII read at level 6", "Some Artist", true, "UTF-8", "Some Artist"},
      {"Latin-1", "Bj\xf6rk", false, "ISO-8859-1", "Bj\xf6rk"},
      {"UTF-8", "\xd0\x91\xd0\xb5\xd0\xbb\xd0\xb0\xd1\x8f \xd0\xa0\xd0\xb5\xd0\xba\xd0\xb0", false, "UTF-8",
       "\xd0\x91\xd0\xb5\xd0\xbb\xd0\xb0\xd1\x8f \xd0\xa0\xd0\xb5\xd0\xba\xd0\xb0"},
      {"Windows-1252", "\x93Quoted\x94 \x80", false, "UTF-8", "\xe2\x80\x9cQuoted\xe2\x80\x9d \xe2\x82\xac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ResetUi();
    AttachWith();
    StageEntry(c.artist.c_str());
    // Set after staging and before the submission. It alone makes the difference between the first
    // two cases, whose text is the same plain ASCII.
    DiscRecord.utf8 = c.readAsUtf8;
    std::vector<std::string> received = Submit({{ReadRequest(), Send(kHttpOk + kTested)}});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find(std::string("\r\nCharset: ") + c.charset + "\r\n"), std::string::npos) << received[0];
    EXPECT_NE(received[0].find("\nDTITLE=" + c.sentArtist + " / A Record\n"), std::string::npos) << received[0];
    EXPECT_EQ(Boxes(), std::vector<std::string>{"window: " + kTestedBox});
    DetachDriver();
  }
}

// SubmitURL names another server, port and path; through the proxy the
// request line holds the whole URL; SubmitMode=submit is the real thing.
TEST_F(HttpSubmitTest, WhereThePostGoes) {
  const std::string sent = "200 OK, submission has been sent.\r\n";
  // host is what the Host header names and port is where the driver connects. They differ through
  // the proxy: the last case names cddb.test:8880 but connects to 3128. A URL without a path asks
  // for "/", the scheme may be in capitals, and a space in the path is sent as %20.
  struct Case {
    std::vector<std::string> profile;
    std::string requestLine;
    std::string host;
    int port;  // the port connected to
    std::string mode;
    std::string box;
  } cases[] = {
      {{"SubmitURL=http://cddb.test:8080/cgi-bin/submit.cgi"}, "POST /cgi-bin/submit.cgi HTTP/1.0",
       "cddb.test:8080", 8080, "test", kTestedBox},
      {{"SubmitURL=HTTP://cddb.test"}, "POST / HTTP/1.0", "cddb.test", 80, "test", kTestedBox},
      {{"Options=64", "RemoteProxyServer=proxy.test", "RemoteProxyPort=3128"},
       "POST http://www.cddb.test/~cddb/submit.cgi HTTP/1.0", "www.cddb.test", 3128, "test", kTestedBox},
      {{"Options=64", "RemoteProxyServer=proxy.test", "RemoteProxyPort=3128",
        "SubmitURL=http://cddb.test:8880/x y.cgi", "SubmitMode=submit"},
       "POST http://cddb.test:8880/x%20y.cgi HTTP/1.0", "cddb.test:8880", 3128, "submit",
       "Entry submitted! The server says: \"200 OK, submission has been sent.\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestLine);
    platform::testing::ResetUi();
    // The case's own lines precede the defaults, so its Options=64 takes effect over Options=0.
    AttachWith(c.profile);
    StageEntry();
    std::vector<std::string> received = Submit({{ReadRequest(), Send(kHttpOk + (c.mode == "test" ? kTested : sent))}});
    ASSERT_EQ(received.size(), 1u);
    const std::string body = Entry();
    EXPECT_EQ(received[0], Head(c.requestLine, c.host, c.mode, "ISO-8859-1", body.size()) + body);
    EXPECT_EQ(LastConnectPort(), c.port);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"window: " + c.box});
    DetachDriver();
  }
}

// Every ending tells what happened, the service's words quoted; what could
// not be sent raises no revision, and nothing is left open.
TEST_F(HttpSubmitTest, Endings) {
  const std::string illegalUrl =
      "window: The submission URL (SubmitURL) can't be used: it must be empty or of the form http://host[:port]/path";
  struct Case {
    const char* name;
    std::vector<std::string> profile;
    std::vector<Conversation> conversations;
    std::vector<std::string> boxes;
    const char* log;
    int revision;
    bool sent;
    OutcomeWord word;         // what the outcome record says
    bool startFails = false;  // the network cannot start
  } cases[] = {
      {"refused by the service", {},
       {{ReadRequest(), Send(kHttpOk + "501 Invalid header information: Discid.\r\n")}},
       {"window: The server refused the entry: \"501 Invalid header information: Discid.\""},
       "Submission refused: 501 Invalid header information: Discid.", 1, true, OutcomeWord::Refused},
      {"no such script", {}, {{ReadRequest(), Send("HTTP/1.0 404 Not Found\r\n\r\n")}},
       {"window: Submission failed: the server answered \"HTTP/1.0 404 Not Found\" (SubmitURL)"},
       "POST failed: HTTP/1.0 404 Not Found", 1, true, OutcomeWord::Refused},
      {"a virtual host that is not named", {},
       {{ReadRequest(), Send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")}},
       {"window: Submission failed: the server answered \"HTTP/1.1 400 Bad Request\" (SubmitURL)"},
       "POST failed: HTTP/1.1 400 Bad Request", 1, true, OutcomeWord::Refused},
      {"no answer at all", {}, {{ReadRequest()}}, {}, "GetString() failed", 1, true, OutcomeWord::Unconfirmed},
      {"an answer cut off in the header", {}, {{ReadRequest(), Send("HTTP/1.0 200 OK\r\nX: y\r\n"), CloseNow()}}, {},
       "GetString() failed", 1, true, OutcomeWord::Unconfirmed},
      {"nobody listens", {}, {}, {"window: Failed to connect to remote server!"}, "connect() failed", 1, false,
       OutcomeWord::Failed},
      {"a network that cannot start", {}, {{ReadRequest(), Send(kHttpOk + kTested)}},
       {"none: Failed to initialize winsock!"}, "WSAStartup() failed!", 1, false, OutcomeWord::Failed, true},
      {"a server that does not resolve", {"SubmitURL=http://nowhere.invalid/submit.cgi"}, {}, {},
       "gethostbyname() failed", 1, false, OutcomeWord::Failed},
      {"https", {"SubmitURL=https://cddb.test/submit.cgi"}, {}, {illegalUrl}, "Illegal submission URL", 0, false,
       OutcomeWord::Failed},
      {"no host", {"SubmitURL=http:///submit.cgi"}, {}, {illegalUrl}, "Illegal submission URL", 0, false,
       OutcomeWord::Failed},
      {"port 0", {"SubmitURL=http://cddb.test:0/"}, {}, {illegalUrl}, "Illegal submission URL", 0, false,
       OutcomeWord::Failed},
      {"a port too large", {"SubmitURL=http://cddb.test:65536/"}, {}, {illegalUrl}, "Illegal submission URL", 0,
       false, OutcomeWord::Failed},
      {"a port that is no number", {"SubmitURL=http://cddb.test:80x/"}, {}, {illegalUrl}, "Illegal submission URL",
       0, false, OutcomeWord::Failed},
      {"a user in the URL", {"SubmitURL=http://me@cddb.test/"}, {}, {illegalUrl}, "Illegal submission URL", 0, false,
       OutcomeWord::Failed},
      {"no HTTP server and no URL", {"RemoteHTTPServer="}, {}, {illegalUrl}, "Illegal submission URL", 0, false,
       OutcomeWord::Failed},
      // The checks are the mail's; the repository's address is the mail's
      // alone.
      {"no address", {"EmailAddress="}, {},
       {"window: Please enter your e-mail address in the CDDB options first: the repository answers a submission "
        "by mail."},
       "No e-mail address to submit from", 0, false, OutcomeWord::Failed},
      {"a repository address that the mail could not use", {"RepositoryAddress=a b"},
       {{ReadRequest(), Send(kHttpOk + kTested)}}, {"window: " + kTestedBox}, "Submission accepted", 1, true,
       OutcomeWord::Submitted},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ResetUi();
    std::remove(dir.LogPath().c_str());
    AttachWith(c.profile);
    StageEntry();
    platform::testing::ClearNetFaults();
    if (c.startFails) platform::testing::FailNetOp(platform::testing::NetOp::Startup, 1);
    std::vector<std::string> received = Submit(std::move(c.conversations));
    EXPECT_EQ(!received.empty() && received[0].starts_with("POST "), c.sent);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_TRUE(Logged(c.log)) << c.log;
    EXPECT_EQ(DiscRecord.revision, c.revision);
    EXPECT_EQ(LastOutcome.word, c.word) << WordText(LastOutcome.word) << ": " << LastOutcome.reason;
    // What went out unanswered may have arrived: the user must not send it again blindly.
    if (c.word == OutcomeWord::Unconfirmed) {
      EXPECT_NE(LastOutcome.reason.find("the entry may have reached the service"), std::string::npos)
          << LastOutcome.reason;
    }
    // Every network started is shut down again; one that did not start is not.
    const int startups = platform::testing::NetOpCount(platform::testing::NetOp::Startup);
    EXPECT_EQ(platform::testing::NetOpCount(platform::testing::NetOp::Cleanup), c.startFails ? 0 : startups);
    DetachDriver();
  }
}

// A service that answers without end, each line in time, is stopped by the
// exchange's deadline (4 x RemoteTimeout), as the mail's exchange is: the
// driver closes the connection long before the service would stop. Its
// lines come a tenth of a second apart on the testing clock.
TEST_F(HttpSubmitTest, AnAnswerWithoutEndIsStoppedByTheDeadline) {
  AttachWith();
  StageEntry();
  constexpr int kEndless = 1000000;
  int sent = 0;
  std::vector<std::string> received = Submit({{ReadRequest(), Send("HTTP/1.0 200 OK\r\n"), Stream([&sent] {
                                                 if (sent == kEndless) return std::string();
                                                 ++sent;
                                                 platform::testing::AdvanceMonotonic(100);
                                                 return std::string("X-Comment: more to come\r\n");
                                               })}});
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].starts_with("POST ")) << received[0];
  EXPECT_LT(sent, kEndless) << "the driver read on to the service's end";
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_TRUE(Logged("Submission given up: the server took more than 4 seconds"));
  EXPECT_EQ(DiscRecord.revision, 1);
}

TEST(ParseSubmitUrl, TakesTheUrlApart) {
  SubmitTarget t;
  ASSERT_TRUE(ParseSubmitUrl("http://cddb.example:8880/~cddb/submit.cgi", t));
  EXPECT_EQ(t.host, "cddb.example");
  EXPECT_EQ(t.port, 8880);
  EXPECT_EQ(t.path, "/~cddb/submit.cgi");
  // The same target is used again, so the defaults 80 and "/" must overwrite the 8880 and the path
  // of the first URL.
  ASSERT_TRUE(ParseSubmitUrl("http://cddb.example", t));
  EXPECT_EQ(t.port, 80);
  EXPECT_EQ(t.path, "/");
  // In turn: no scheme, another scheme, nothing after the scheme, a port without a host, and a
  // colon without a port.
  for (const char* bad : {"cddb.example/submit.cgi", "ftp://cddb.example/", "http://", "http://:80/", "http://h:/"})
    EXPECT_FALSE(ParseSubmitUrl(bad, t)) << bad;
}

}  // namespace
}  // namespace vcddb::test
