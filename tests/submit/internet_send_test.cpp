// DBInternetSend against a scripted SMTP server on 127.0.0.1:25, in a network
// namespace of the test's own: the checks, the exchange and its endings, the
// bytes on the wire, and what is left behind (nothing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/vcddb.h"
#include "localdb/entry_writer.h"
#include "platform/cdaudio.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/testing/doubles.h"
#include "settings/settings.h"
#include "submit/internet_send.h"
#include "tests/submit/smtp_script_server.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"
#include "platform/host_cdaudio.h"
#include "platform/testing/seams.h"

// The tables name only the fields of Replies and Expected that differ from
// their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vcddb::test {
namespace {

using platform::testing::Ui;

constexpr platform::WindowHandle kWindow = 0x4711;
constexpr const char* kQuestion = "Are You sure You want to send this entry to the CDDB repository?";
constexpr const char* kDiscToc = "1 2 22651 150 13650";  // disc ID 0d012c02
constexpr const char* kOtherDiscToc = "1 3 30000 150 9000 20000";

// The parts of the client's side of a whole exchange, in order.
enum Segment { kGreet, kMail, kRcpt, kData, kMessage, kDot, kQuit, kAllSegments };

std::string Box(platform::WindowHandle owner, const std::string& text) {
  return (owner == kWindow ? "window: " : owner == 0 ? "none: " : "other: ") + text;
}

std::string LocalHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// The server's replies for one exchange; an empty reply ends the script
// there (the server then only listens until the client goes). helo is the
// reply to a HELO that follows a refused EHLO; none when EHLO is taken.
struct Replies {
  std::string greeting = "220 mail.test ready\r\n";
  std::string ehlo = "250 mail.test\r\n";
  std::optional<std::string> helo;
  std::string mail = "250 ok\r\n";
  std::string rcpt = "250 ok\r\n";
  std::string data = "354 go ahead\r\n";
  std::string dot = "250 queued\r\n";
};

std::vector<SmtpStep> ScriptFor(const Replies& r) {
  std::vector<SmtpStep> s{{SmtpStep::Send, r.greeting}};
  std::vector<const std::string*> replies{&r.ehlo};
  if (r.helo) replies.push_back(&*r.helo);
  for (const std::string* reply : {&r.mail, &r.rcpt, &r.data}) replies.push_back(reply);
  for (const std::string* reply : replies) {
    s.push_back({SmtpStep::ReadLine, ""});
    if (reply->empty()) return s;
    s.push_back({SmtpStep::Send, *reply});
  }
  s.push_back({SmtpStep::ReadData, ""});
  if (r.dot.empty()) return s;
  s.push_back({SmtpStep::Send, r.dot});
  // QUIT is read and never answered: the driver does not wait for it.
  s.push_back({SmtpStep::ReadLine, ""});
  return s;
}

// How the client's side of an exchange must look.
struct Expected {
  std::string heloName = LocalHost() + ".example.org";
  bool heloAfterEhlo = false;  // EHLO refused, HELO sent
  std::string from = "me@example.org";
  std::string to = kDefaultRepositoryAddress;
  std::string mailParameter;  // behind MAIL FROM
  std::string charset = "US-ASCII";
  std::string encoding = "7bit";
};

// The Message-ID of a mail in received, checked for its form (the time of
// the clock double, the disc, eight hexadecimal digits, the sender's domain),
// replaced by "<ID>" so that the rest compares byte for byte.
std::string WithoutMessageId(std::string received, const std::string& domain = "example.org") {
  const std::string field = "\r\nMessage-ID: <";
  std::size_t at = received.find(field);
  if (at == std::string::npos) return received;
  at += field.size();
  std::size_t end = received.find(">\r\n", at);
  std::string id = received.substr(at, end - at);
  const std::string left = "20261222032153.0d012c02.";
  EXPECT_EQ(id.substr(0, left.size()), left) << id;
  EXPECT_EQ(id.size(), left.size() + 8 + 1 + domain.size()) << id;
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", left.size()), left.size() + 8) << id;
  EXPECT_EQ(id.substr(left.size() + 9), domain) << id;
  return received.replace(at, end - at, "ID");
}

class SubmitTest : public DriverTest {
 public:
  void SetUp() override {
    DriverTest::SetUp();
    std::string why;
    // Port 25 is fixed: the test takes it in a network of its own.
    if (!EnterPrivateNetwork(why)) GTEST_FAIL() << "no private network namespace: " << why;
  }

  void TearDown() override {
    platform::SetResolverHook(nullptr);
    DriverTest::TearDown();
    for (platform::CdDevice d : devices) platform::CloseCdDevice(d);
  }

  // Lines in extra come first, so they win over the defaults.
  void AttachWith(std::vector<std::string> lines = {}) {
    std::vector<std::string> defaults{"Options=0",          "LOGFILE=1",          "EmailServer=127.0.0.1",
                                   "EmailAddress=me@example.org", "Domain=example.org", "RemoteTimeout=1"};
    lines.insert(lines.end(), defaults.begin(), defaults.end());
    Attach(lines);
  }

  platform::CdDevice OpenDisc(const char* toc) {
    platform::CdDevice device = 0;
    std::string error;
    EXPECT_TRUE(platform::OpenVirtualDisc(toc, device, error)) << error;
    devices.push_back(device);
    return device;
  }

  // The disc looked up (a miss: no query is switched on) and the entry
  // filled in as a person would in the player.
  void StageEntry(const char* category = "Rock") {
    char id[16] = {};
    DBGetDiscID(OpenDisc(kDiscToc), id);
    ASSERT_STREQ(id, "0d012c02");
    Set("ARTIST", "Some Artist");
    Set("TITLE", "A Record");
    Set("CATEGORY", category);
    SetTitles({"First light", "Second wind"});
  }

  void Set(const char* key, const char* value) {
    std::string k = key;
    DBSetInfo(DiscToc.discId, k.data(), value);
  }

  void SetTitles(std::vector<std::string> titles) {
    std::vector<char*> array;
    for (std::string& t : titles) array.push_back(t.data());
    DBSetTrackTitles(0, array.data(), static_cast<int32_t>(array.size()));
  }

  std::vector<std::string> TempFiles() const {
    std::vector<platform::DirEntry> entries;
    std::vector<std::string> names;
    platform::ListDirectory(dir.StateDir(), entries);
    for (const auto& e : entries)
      if (e.name != "V_CDDB.LOG") names.push_back(e.name);
    return names;
  }

  // Runs DBInternetSend with a server playing script (none: nothing listens
  // on port 25) and returns what the server received. Whatever the ending, no
  // descriptor and no temporary file may be left behind.
  std::string Submit(const std::vector<SmtpStep>* script, int answer = platform::IDYES) {
    int descriptors = OpenDescriptorCount();
    SmtpScriptServer server;
    if (script != nullptr) {
      EXPECT_TRUE(server.Listen(25));
      server.Start(*script);
    }
    Ui().answers.push_back(answer);
    std::vector<std::string> tempsBefore = TempFiles();
    DBInternetSend(kWindow);
    std::string received = WithoutMessageId(server.Finish(), messageIdDomain);
    connected = server.connected();
    EXPECT_EQ(OpenDescriptorCount(), descriptors) << "a descriptor was left open";
    EXPECT_EQ(TempFiles(), tempsBefore) << "a temporary file was left behind";
    return received;
  }

  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : Ui().boxes) {
      EXPECT_EQ(b.caption, "Vantrel CD Player - CDDB driver");
      EXPECT_EQ(b.type, b.text == kQuestion ? platform::MB_YESNO : platform::MB_OK) << b.text;
      out.push_back(Box(b.owner, b.text));
    }
    return out;
  }

  bool Logged(const std::string& line) const {
    std::vector<std::string> log = LogMessages();
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  // The entry as the writer gives it for a submission, as it must go out in
  // a 7-bit or 8-bit body: CR LF line ends, and a line that begins with "."
  // doubled.
  static std::string WireBody() {
    std::string entry;
    WriteEntry(entry, false, "\n");
    std::string wire;
    for (std::size_t start = 0, lf; (lf = entry.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string text = entry.substr(start, lf - start);
      if (!text.empty() && text.front() == '.') text.insert(0, ".");
      wire += text + "\r\n";
    }
    return wire;
  }

  static std::string Header(const Expected& e) {
    return "From: " + e.from + "\r\nTo: " + e.to +
           "\r\nDate: Tue, 22 Dec 2026 03:21:53 +0100\r\nMessage-ID: <ID>\r\n"
           "Subject: cddb rock 0d012c02\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=" +
           e.charset + "\r\nContent-Transfer-Encoding: " + e.encoding + "\r\n\r\n";
  }

  // The first count segments of a whole exchange, as the client sends them.
  std::string Wire(int count, const Expected& e = {}) const {
    std::string greet = "EHLO " + e.heloName + "\r\n";
    if (e.heloAfterEhlo) greet += "HELO " + e.heloName + "\r\n";
    std::string segments[kAllSegments] = {
        greet,
        "MAIL FROM:<" + e.from + ">" + e.mailParameter + "\r\n",
        "RCPT TO:<" + e.to + ">\r\n",
        "DATA\r\n",
        Header(e) + WireBody(),
        ".\r\n",
        "QUIT\r\n",
    };
    std::string wire;
    for (int i = 0; i < count; ++i) wire += segments[i];
    return wire;
  }

  std::vector<platform::CdDevice> devices;
  bool connected = false;
  std::string messageIdDomain = "example.org";
};

TEST_F(SubmitTest, SubmitsAStandardMailWithCrLfLineEnds) {
  AttachWith();
  StageEntry("Rock");
  std::vector<SmtpStep> script = ScriptFor({});
  platform::testing::FreezeMonotonic();
  std::string received = Submit(&script);
  EXPECT_EQ(received, Wire(kAllSegments));
  EXPECT_EQ(DiscRecord.revision, 1);
  EXPECT_NE(received.find("\r\n# Revision: 1\r\n"), std::string::npos);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(kWindow, kQuestion), Box(kWindow, "Entry submitted!")}));
  std::vector<std::string> log = LogMessages();
  auto from = std::find(log.begin(), log.end(), "Send SMTP");
  ASSERT_NE(from, log.end());
  EXPECT_EQ(*(from + 1), "Connected to 127.0.0.1");
  EXPECT_EQ(log.back(), "Sending: QUIT");
  EXPECT_TRUE(Logged("Sending: Subject: cddb rock 0d012c02"));
  // The network started once and shut down again; the fixed pause behind
  // the connect.
  EXPECT_EQ(platform::testing::NetOpCount(platform::testing::NetOp::Startup), 1);
  EXPECT_EQ(platform::testing::NetOpCount(platform::testing::NetOp::Cleanup), 1);
  EXPECT_EQ(platform::testing::Clock().sleptMs, 200u);
  // A one-line greeting is over at its "220 ": no wait for a line that does
  // not come, which would have taken the whole of RemoteTimeout (1 here) in
  // silence on the testing clock, and ended the call.
  int silentMs = 0;
  for (int ms : platform::testing::Clock().idleWaits) silentMs += ms;
  EXPECT_LT(silentMs, 1000);
  for (const std::string& line : LogMessages()) EXPECT_FALSE(line.starts_with("GetString() failed")) << line;
}

struct Ending {
  const char* name;
  Replies replies;
  int segmentsSent;     // how much of the exchange the client got to send
  const char* logLine;  // nullptr: none of the reply checks' own
  const char* box;      // nullptr: no box after the question
  bool heloAfterEhlo = false;
};

TEST_F(SubmitTest, TableOfEndings) {
  auto with = [](auto change) {
    Replies r;
    change(r);
    return r;
  };
  const Ending endings[] = {
      {"one-line greeting", {}, kAllSegments, nullptr, "Entry submitted!"},
      {"a greeting of two lines is read whole",
       with([](Replies& r) { r.greeting = "220-mail.test first\r\n220 mail.test second\r\n"; }), kAllSegments,
       nullptr, "Entry submitted!"},
      {"and one of three",
       with([](Replies& r) { r.greeting = "220-one\r\n220-two\r\n220 three\r\n"; }), kAllSegments, nullptr,
       "Entry submitted!"},
      {"a bare code ends a reply", with([](Replies& r) { r.greeting = "220-hello\r\n220\r\n"; }), kAllSegments,
       nullptr, "Entry submitted!"},
      {"a: not ready", with([](Replies& r) { r.greeting = "421 too busy\r\n"; }), 0, "Server not ready",
       "Server not ready"},
      {"a: a greeting that ends in another code",
       with([](Replies& r) { r.greeting = "220-welcome\r\n554 no service\r\n"; }), 0, "Server not ready",
       "Server not ready"},
      {"a greeting that never ends", with([](Replies& r) { r.greeting = "220-one\r\n220-two\r\n"; }), 0,
       nullptr, nullptr},
      {"EHLO answered in several lines",
       with([](Replies& r) { r.ehlo = "250-mail.test\r\n250-SIZE 1000\r\n250 HELP\r\n"; }), kAllSegments,
       nullptr, "Entry submitted!"},
      {"c: EHLO refused, HELO taken",
       with([](Replies& r) {
         r.ehlo = "502 5.5.1 command not implemented\r\n";
         r.helo = "250 mail.test\r\n";
       }),
       kAllSegments, "EHLO answer not ok 502 5.5.1 command not implemented", "Entry submitted!", true},
      {"c: EHLO and HELO refused",
       with([](Replies& r) {
         r.ehlo = "500 what\r\n";
         r.helo = "501 who are you\r\n";
       }),
       kGreet + 1, "HELO answer not ok 501 who are you", "Server denied access after HELO", true},
      {"d: MAIL FROM refused", with([](Replies& r) { r.mail = "553 not from here\r\n"; }), kMail + 1,
       "MAIL FROM answer not ok 553 not from here", "Server denied MAIL FROM address"},
      {"e: RCPT TO refused", with([](Replies& r) { r.rcpt = "550 no such user\r\n"; }), kRcpt + 1,
       "RCPT TO answer not ok 550 no such user", "Server denied RCPT TO address"},
      {"f: DATA refused", with([](Replies& r) { r.data = "451 try later\r\n"; }), kData + 1,
       "DATA answer not ok 451 try later", "Server denied DATA"},
      {"i: the message refused", with([](Replies& r) { r.dot = "554 rejected\r\n"; }), kDot + 1,
       "DATA end answer not ok 554 rejected", "Server denied DATA end"},
      {"i: refused in several lines", with([](Replies& r) { r.dot = "554-rejected\r\n554 for good\r\n"; }),
       kDot + 1, "DATA end answer not ok 554 for good", "Server denied DATA end"},
      {"i: never answers the end of the data", with([](Replies& r) { r.dot = ""; }), kDot + 1, nullptr, nullptr},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    AttachWith();
    StageEntry();
    std::vector<SmtpStep> script = ScriptFor(e.replies);
    std::string received = Submit(&script);
    EXPECT_EQ(received, Wire(e.segmentsSent, Expected{.heloAfterEhlo = e.heloAfterEhlo}));
    std::vector<std::string> boxes{Box(kWindow, kQuestion)};
    if (e.box) boxes.push_back(Box(kWindow, e.box));
    EXPECT_EQ(Boxes(), boxes);
    if (e.logLine) {
      EXPECT_TRUE(Logged(e.logLine));
    }
    if (!e.box) {
      EXPECT_TRUE(LogMessages().back().starts_with("GetString() failed")) << LogMessages().back();
    }
    EXPECT_EQ(DiscRecord.revision, 1);
    // Taken, refused with the server's words, or, without an answer, a time-out
    // before the message went out and "unconfirmed" after it.
    OutcomeWord word = OutcomeWord::Refused;
    if (e.box == nullptr)
      word = e.segmentsSent > kDot ? OutcomeWord::Unconfirmed : OutcomeWord::TimedOut;
    else if (std::string(e.box) == "Entry submitted!")
      word = OutcomeWord::Submitted;
    EXPECT_EQ(LastOutcome.word, word) << WordText(LastOutcome.word) << ": " << LastOutcome.reason;
    if (word == OutcomeWord::Refused) {
      EXPECT_FALSE(LastOutcome.serverCode.empty()) << LastOutcome.reason;
    }
    if (word == OutcomeWord::Unconfirmed) {
      EXPECT_NE(LastOutcome.reason.find("may have reached the repository"), std::string::npos) << LastOutcome.reason;
    }
    DetachDriver();
    platform::testing::ResetUi();
  }
}

TEST_F(SubmitTest, AServerThatGoesAwayEndsTheCallWithoutABox) {
  AttachWith();
  StageEntry();
  // Closes on DATA instead of answering it.
  std::vector<SmtpStep> script = ScriptFor({});
  script.resize(8);  // greeting, EHLO, MAIL, RCPT answered; DATA read
  script.push_back({SmtpStep::Close, ""});
  std::string received = Submit(&script);
  EXPECT_EQ(received, Wire(kData + 1));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(kWindow, kQuestion)});
  EXPECT_TRUE(LogMessages().back().starts_with("GetString() failed"));

  // Takes DATA, then closes while the message comes.
  DetachDriver();
  platform::testing::ResetUi();
  AttachWith();
  StageEntry();
  script = ScriptFor({});
  script.resize(9);  // ... and "354" sent
  script.push_back({SmtpStep::ReadLine, ""});
  script.push_back({SmtpStep::Close, ""});
  received = Submit(&script);
  EXPECT_TRUE(received.starts_with(Wire(kData + 1))) << received;
  EXPECT_EQ(received.find("QUIT"), std::string::npos);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(kWindow, kQuestion)});
}

TEST_F(SubmitTest, ARefusedConnectionIsShownAndTwoFailedAttemptsRaiseTheRevisionByTwo) {
  AttachWith();
  StageEntry();
  Submit(nullptr);
  EXPECT_FALSE(connected);
  EXPECT_EQ(Boxes(),
            (std::vector<std::string>{Box(kWindow, kQuestion), Box(kWindow, "Failed to connect to remote server!")}));
  std::vector<std::string> log = LogMessages();
  EXPECT_EQ(log.back(), "connect() failed 111");
  Submit(nullptr);
  EXPECT_EQ(DiscRecord.revision, 2);
}

TEST_F(SubmitTest, AServerNameThatDoesNotResolveIsLoggedOnly) {
  AttachWith({"EmailServer=mail.nowhere.test"});
  platform::SetResolverHook([](const char*, platform::NetAddress&) { return false; });
  StageEntry();
  Submit(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(kWindow, kQuestion)});
  EXPECT_TRUE(LogMessages().back().starts_with("gethostbyname() failed ")) << LogMessages().back();
  EXPECT_EQ(DiscRecord.revision, 1);
}

TEST_F(SubmitTest, AnsweringNoDoesNothing) {
  AttachWith();
  StageEntry();
  std::size_t logLines = LogMessages().size();
  std::vector<SmtpStep> script = ScriptFor({});
  EXPECT_EQ(Submit(&script, platform::IDNO), "");
  EXPECT_FALSE(connected);
  EXPECT_EQ(LogMessages().size(), logLines);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(kWindow, kQuestion)});
  EXPECT_EQ(DiscRecord.revision, 0);
}

// Each failing check: its log line, its box and owner, no connection, and no
// revision raised.
TEST_F(SubmitTest, FailingChecks) {
  struct Check {
    const char* name;
    void (*spoil)(SubmitTest&);
    const char* logLine;
    const char* box;  // nullptr: none
    platform::WindowHandle owner;
  } checks[] = {
      {"empty category", [](SubmitTest& t) { t.Set("CATEGORY", ""); }, "Illegal category",
       "Invalid category for submitting to the CDDB repository!", 0},
      {"category outside the table", [](SubmitTest& t) { t.Set("CATEGORY", "pop"); }, "Illegal category",
       "Invalid category for submitting to the CDDB repository!", 0},
      {"category with a trailing blank", [](SubmitTest& t) { t.Set("CATEGORY", "rock "); }, "Illegal category",
       "Invalid category for submitting to the CDDB repository!", 0},
      {"empty disc IDs", [](SubmitTest&) { DiscRecord.discIds = ""; }, "Error! Discid is empty!", nullptr, 0},
      {"absent disc IDs", [](SubmitTest&) { DiscRecord.discIds.reset(); }, "Error! Discid is empty!", nullptr, 0},
      // The entry's IDs are there, but no disc was read (the host submits
      // before any DBGetDiscID): there is no disc ID to send it under.
      {"no disc read", [](SubmitTest&) { DiscToc.discId[0] = '\0'; }, "Error! Discid is empty!", nullptr, 0},
      {"another disc in the drive",
       [](SubmitTest& t) { DiscToc.mciDevice = t.OpenDisc(kOtherDiscToc); },
       "Discid in entry isn't the same as the current disc!", "DiscID missmatch!", kWindow},
      {"artist new artist", [](SubmitTest& t) { t.Set("ARTIST", "new artist"); }, "Bad Artist or Title entries",
       "Illegal artist or title value", 0},
      {"empty artist", [](SubmitTest& t) { t.Set("ARTIST", ""); }, "Bad Artist or Title entries",
       "Illegal artist or title value", 0},
      {"absent artist", [](SubmitTest&) { DiscRecord.artist.reset(); }, "Bad Artist or Title entries",
       "Illegal artist or title value", 0},
      {"title NEW TITLE", [](SubmitTest& t) { t.Set("TITLE", "NEW TITLE"); }, "Bad Artist or Title entries",
       "Illegal artist or title value", 0},
      {"a default track title", [](SubmitTest& t) { t.SetTitles({"First light", "track 7"}); }, "Bad track name",
       "Illegal track name", 0},
  };
  for (const Check& c : checks) {
    SCOPED_TRACE(c.name);
    AttachWith();
    StageEntry();
    c.spoil(*this);
    std::vector<SmtpStep> script = ScriptFor({});
    EXPECT_EQ(Submit(&script), "");
    EXPECT_FALSE(connected);
    std::vector<std::string> boxes{Box(kWindow, kQuestion)};
    if (c.box) boxes.push_back(Box(c.owner, c.box));
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(LogMessages().back(), c.logLine);
    EXPECT_EQ(DiscRecord.revision, 0);
    DetachDriver();
    platform::testing::ResetUi();
  }
}

TEST_F(SubmitTest, TheNewReadingOfTheDiscOutlastsAMismatch) {
  AttachWith();
  StageEntry();
  DiscToc.mciDevice = OpenDisc(kOtherDiscToc);
  Submit(nullptr);
  EXPECT_STRNE(DiscToc.discId, "0d012c02");
  EXPECT_EQ(DiscToc.trackCount, 3);
  EXPECT_EQ(DiscRecord.artist.value_or(""), "Some Artist") << "the record keeps the earlier disc's entry";
}

// The IDs are set behind DBSetInfo's back, after it: DBSetInfo mends the
// list itself, and here it is the submission that must.
TEST_F(SubmitTest, DiscIdsWithoutTheDiscBecomeTheDiscAloneEvenWhenALaterCheckFails) {
  AttachWith();
  StageEntry();
  Set("ARTIST", "New Artist");
  DiscRecord.discIds = "12345678,9abcdef0";
  Submit(nullptr);
  EXPECT_EQ(DiscRecord.discIds.value_or("<absent>"), "0d012c02");

  DiscRecord.discIds = "12345678,0d012c02";
  Submit(nullptr);
  EXPECT_EQ(DiscRecord.discIds.value_or("<absent>"), "12345678,0d012c02");
}

TEST_F(SubmitTest, EntriesThatPassTheChecks) {
  struct Pass {
    const char* name;
    void (*change)(SubmitTest&);
  } passes[] = {
      {"empty title", [](SubmitTest& t) { t.Set("TITLE", ""); }},
      {"a title beginning with Tracks", [](SubmitTest& t) { t.SetTitles({"Tracks of my years", "Track"}); }},
      {"category in capitals", [](SubmitTest& t) { t.Set("CATEGORY", "ROCK"); }},
  };
  for (const Pass& p : passes) {
    SCOPED_TRACE(p.name);
    AttachWith();
    StageEntry();
    p.change(*this);
    std::vector<SmtpStep> script = ScriptFor({});
    std::string received = Submit(&script);
    EXPECT_EQ(received, Wire(kAllSegments));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(kWindow, kQuestion), Box(kWindow, "Entry submitted!")}));
    DetachDriver();
    platform::testing::ResetUi();
  }
}

TEST_F(SubmitTest, EmptyDomainAndAnOverlongHeloName) {
  AttachWith({"Domain="});
  StageEntry();
  std::vector<SmtpStep> script = ScriptFor({});
  std::string received = Submit(&script);
  EXPECT_EQ(received, Wire(kAllSegments, {.heloName = LocalHost() + "."}));

  DetachDriver();
  std::string domain(255, 'd');
  AttachWith({"Domain=" + domain});
  StageEntry();
  script = ScriptFor(Replies{.ehlo = "501 too long\r\n", .helo = "501 too long\r\n"});
  std::string helo = (LocalHost() + "." + domain).substr(0, 255);
  received = Submit(&script);
  EXPECT_EQ(received, Wire(kGreet + 1, {.heloName = helo, .heloAfterEhlo = true}));
}

// The addresses go between angle brackets, into the header and into the
// hello of the CDDB server: one that would end its brackets early or add
// words is refused before anything is sent, as is a missing one (the
// repository answers by mail).
TEST_F(SubmitTest, AddressesThatCannotBeUsedAreAskedForOrRefusedBeforeAnythingIsSent) {
  const std::string ask =
      "Please enter your e-mail address in the CDDB options first: the repository answers a submission by mail.";
  const std::string refuse =
      "The e-mail address in the CDDB options can't be used: it must not contain blanks, \"<\" or \">\".";
  const std::string refuseRepository =
      "The repository address (RepositoryAddress) can't be used: it must not be empty or contain blanks, \"<\" or "
      "\">\".";
  struct Case {
    std::vector<std::string> profile;
    std::string box;
    const char* logLine;
  } cases[] = {
      {{"EmailAddress="}, ask, "No e-mail address to submit from"},
      // Refused when it is loaded, for its CR: then there is none.
      {{"EmailAddress=me@example.org>\rRCPT TO:<victim@evil.example>"}, ask, "No e-mail address to submit from"},
      {{"EmailAddress=me@example.org> RCPT TO:<victim@evil.example"}, refuse, "Illegal e-mail address"},
      {{"EmailAddress=me@example.org>"}, refuse, "Illegal e-mail address"},
      {{"EmailAddress=<me@example.org"}, refuse, "Illegal e-mail address"},
      {{"EmailAddress=me@exa mple.org"}, refuse, "Illegal e-mail address"},
      {{"RepositoryAddress=cddb@x> RCPT TO:<victim@evil.example"}, refuseRepository, "Illegal repository address"},
      {{"RepositoryAddress="}, refuseRepository, "Illegal repository address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile[0]);
    AttachWith(c.profile);
    StageEntry();
    std::vector<SmtpStep> script = ScriptFor({});
    EXPECT_EQ(Submit(&script), "");
    EXPECT_FALSE(connected);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(kWindow, kQuestion), Box(kWindow, c.box)}));
    EXPECT_EQ(LogMessages().back(), c.logLine);
    EXPECT_EQ(DiscRecord.revision, 0);
    DetachDriver();
    platform::testing::ResetUi();
  }
}

// Settings that hold a control character are refused when they are loaded;
// none of their text reaches the wire.
TEST_F(SubmitTest, HostileSettingsNeverReachTheWire) {
  struct Case {
    std::string line;
    Expected expected;
  } cases[] = {
      {"Domain=example.org\rMAIL FROM:<victim@evil.example>", {.heloName = LocalHost() + "."}},
      {"Domain=example.org\x01", {.heloName = LocalHost() + "."}},
      {"RepositoryAddress=cddb@x.example>\rDATA", {}},
      {"RepositoryAddress=submit@cddb.test", {.to = "submit@cddb.test"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    AttachWith({c.line});
    StageEntry();
    std::vector<SmtpStep> script = ScriptFor({});
    std::string received = Submit(&script);
    EXPECT_EQ(received, Wire(kAllSegments, c.expected));
    EXPECT_EQ(received.find("evil"), std::string::npos);
    DetachDriver();
    platform::testing::ResetUi();
  }
}

// The body of quoted-printable text as it decodes: soft breaks joined, each
// "=XX" the byte it names.
std::string DecodeQuotedPrintable(const std::string& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '=') {
      out += body[i];
    } else if (body.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;
    } else {
      out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
  }
  return out;
}

// The entry's own character set, declared; 8-bit text only where the server
// offered 8BITMIME (and MAIL FROM says BODY=8BITMIME), quoted-printable
// otherwise, which decodes to the entry.
TEST_F(SubmitTest, TheBodyIsInTheEntrysCharsetAndAnEncodingThePathCarries) {
  const std::string eightBitMime = "250-mail.test\r\n250-8BITMIME\r\n250 SIZE 10240000\r\n";
  struct Case {
    const char* name;
    std::string artist;
    Replies replies;
    Expected expected;
    bool readAsUtf8 = false;  // the entry came from a server at level 6
  } cases[] = {
      {"ASCII", "Some Artist", {.ehlo = eightBitMime}, {}},
      // Its bytes could be either; it came as UTF-8, and says so.
      {"ASCII read as UTF-8", "Some Artist", {.ehlo = eightBitMime}, {.charset = "UTF-8"}, true},
      {"Latin-1, 8BITMIME offered", "Bj\xf6rk", {.ehlo = eightBitMime},
       {.mailParameter = " BODY=8BITMIME", .charset = "ISO-8859-1", .encoding = "8bit"}},
      {"UTF-8, 8BITMIME offered", "Bj\xc3\xb6rk", {.ehlo = eightBitMime},
       {.mailParameter = " BODY=8BITMIME", .charset = "UTF-8", .encoding = "8bit"}},
      {"the code page's euro sign", "Cent \x80uro", {.ehlo = eightBitMime},
       {.mailParameter = " BODY=8BITMIME", .charset = "windows-1252", .encoding = "8bit"}},
      {"Latin-1, no 8BITMIME", "Bj\xf6rk", {}, {.charset = "ISO-8859-1", .encoding = "quoted-printable"}},
      {"UTF-8 after HELO", "Bj\xc3\xb6rk", {.ehlo = "500 no EHLO here\r\n", .helo = "250 mail.test\r\n"},
       {.heloAfterEhlo = true, .charset = "UTF-8", .encoding = "quoted-printable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttachWith();
    StageEntry();
    Set("ARTIST", c.artist.c_str());
    DiscRecord.utf8 = c.readAsUtf8;
    std::vector<SmtpStep> script = ScriptFor(c.replies);
    std::string received = Submit(&script);
    EXPECT_EQ(Boxes().back(), Box(kWindow, "Entry submitted!"));
    if (c.expected.encoding != "quoted-printable") {
      EXPECT_EQ(received, Wire(kAllSegments, c.expected));
    } else {
      std::string before = Wire(kData + 1, c.expected) + Header(c.expected);
      ASSERT_EQ(received.substr(0, before.size()), before);
      std::size_t end = received.rfind("\r\n.\r\nQUIT\r\n");
      ASSERT_NE(end, std::string::npos);
      std::string body = received.substr(before.size(), end + 2 - before.size());
      EXPECT_EQ(body.find_first_not_of("\r\n\t !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
                                       "abcdefghijklmnopqrstuvwxyz{|}~"),
                std::string::npos);
      EXPECT_EQ(DecodeQuotedPrintable(body), WireBody());
      EXPECT_NE(body.find("DTITLE=3D"), std::string::npos);
    }
    EXPECT_NE(received.find(c.artist + " / A Record") != std::string::npos, c.expected.encoding == "quoted-printable");
    DetachDriver();
    platform::testing::ResetUi();
  }
}

// A server that keeps its greeting going, a line in time each, is stopped by
// the exchange's deadline: 4 x RemoteTimeout.
TEST_F(SubmitTest, AGreetingThatNeverEndsIsStoppedByTheDeadline) {
  AttachWith();
  StageEntry();
  // Each line within the second that one line may take: a quarter of a
  // second of silence before it, on the testing clock.
  platform::testing::FreezeMonotonic();
  std::vector<SmtpStep> script;
  for (int i = 0; i < 40; ++i) {
    script.push_back({SmtpStep::Send, "220-still greeting\r\n"});
    script.push_back({SmtpStep::Quiet, "", {}, 250});
  }
  const std::uint32_t start = platform::MonotonicMs();
  std::string received = Submit(&script);
  EXPECT_EQ(received, "");
  // The fixed pause behind the connect, then the four seconds of the
  // exchange, to the millisecond.
  EXPECT_EQ(platform::MonotonicMs() - start, 200u + 4000u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(kWindow, kQuestion)});
  EXPECT_EQ(LogMessages().back(), "Submission given up: the server took more than 4 seconds");
}

TEST_F(SubmitTest, ATitleWithLineBreaksCannotEndTheDataEarly) {
  AttachWith();
  StageEntry();
  // A title with line breaks in it, as a host may hand one over.
  Set("TITLE", "A Record\n.\nQUIT");
  std::vector<SmtpStep> script = ScriptFor({});
  std::string received = Submit(&script);
  EXPECT_EQ(received, Wire(kAllSegments));
  std::size_t data = received.find("DATA\r\n");
  std::size_t end = received.rfind("\r\n.\r\nQUIT\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(received.find("\r\n.\r\n", data), end) << "the data ends only where the entry ends";
  EXPECT_EQ(Boxes().back(), Box(kWindow, "Entry submitted!"));
}

TEST_F(SubmitTest, ATemporaryFileThatCannotBeMadeIsShown) {
  AttachWith();
  StageEntry();
  // The state directory is a plain file: no temporary file, and no log either.
  std::string state = dir.StateDir();
  std::string moved = state + ".moved";
  ASSERT_EQ(std::rename(state.c_str(), moved.c_str()), 0);
  WriteFile(state, "not a directory");
  Ui().answers.push_back(platform::IDYES);
  int descriptors = OpenDescriptorCount();
  DBInternetSend(kWindow);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(kWindow, kQuestion), Box(kWindow, "Couldn't create temp file")}));
  EXPECT_EQ(DiscRecord.revision, 0);
  std::remove(state.c_str());
  std::rename(moved.c_str(), state.c_str());
}

TEST_F(SubmitTest, AnEntryFileThatCannotBeOpenedAgainEndsWithoutABox) {
  AttachWith();
  StageEntry();
  // The file is taken away while the server has the driver wait for the
  // answer to EHLO, after which the message is made from it.
  std::string state = dir.StateDir();
  std::vector<SmtpStep> script = ScriptFor({});
  script.insert(script.begin() + 2, {SmtpStep::Call, "", [state] {
                                       std::vector<platform::DirEntry> entries;
                                       platform::ListDirectory(state, entries);
                                       for (const auto& e : entries)
                                         if (e.name != "V_CDDB.LOG") platform::RemoveFile(state + "/" + e.name);
                                     }});
  std::string received = Submit(&script);
  EXPECT_EQ(received, Wire(kGreet + 1));
  EXPECT_EQ(Boxes(), std::vector<std::string>{Box(kWindow, kQuestion)});
  EXPECT_TRUE(LogMessages().back().starts_with("Couldn't open temporary file! (")) << LogMessages().back();
}

// A full disk as the temporary file is written: the entry cannot be
// written whole, and a cut entry is never sent.
TEST_F(SubmitTest, AnEntryThatCannotBeWrittenWholeIsNotSent) {
  using platform::testing::FailFileOpsFrom;
  using platform::testing::FileOp;
  AttachWith();
  StageEntry();
  FailFileOpsFrom(FileOp::Write, 1, ENOSPC, "/vantrel-");  // the temporary files, not the log
  std::vector<SmtpStep> script = ScriptFor({});
  EXPECT_EQ(Submit(&script), "");
  EXPECT_FALSE(connected);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(kWindow, kQuestion), Box(kWindow, "Couldn't create temp file")}));
  EXPECT_EQ(DiscRecord.revision, 1);
  EXPECT_TRUE(LogMessages().back().starts_with("Couldn't write temporary file! (")) << LogMessages().back();
}

// An entry made for another disc (its IDs set behind DBSetInfo's back,
// which would mend the list itself) goes out under this disc's ID alone, in
// the subject and in the body.
TEST_F(SubmitTest, AnEntryMadeForAnotherDiscGoesOutUnderThisDiscsIdAlone) {
  AttachWith();
  StageEntry();
  DiscRecord.discIds = "12345678,9abcdef0";
  std::vector<SmtpStep> script = ScriptFor({});
  std::string received = Submit(&script);
  EXPECT_NE(received.find("\r\nSubject: cddb rock 0d012c02\r\n"), std::string::npos) << received;
  EXPECT_NE(received.find("\r\nDISCID=0d012c02\r\n"), std::string::npos) << received;
  EXPECT_EQ(received.find("12345678"), std::string::npos);
  EXPECT_EQ(received.find("9abcdef0"), std::string::npos);
  EXPECT_EQ(Boxes().back(), Box(kWindow, "Entry submitted!"));
  EXPECT_EQ(DiscRecord.discIds.value_or("<absent>"), "0d012c02");
}

// A network that cannot start is told (no owner window) and logged; the
// entry written for it is deleted, and a network that never started is not
// shut down.
TEST_F(SubmitTest, ANetworkThatCannotStartIsTold) {
  using platform::testing::NetOp;
  AttachWith();
  StageEntry();
  platform::testing::FailNetOp(NetOp::Startup, 1);
  std::vector<SmtpStep> script = ScriptFor({});
  EXPECT_EQ(Submit(&script), "");
  EXPECT_FALSE(connected);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(kWindow, kQuestion), Box(0, "Failed to initialize winsock!")}));
  EXPECT_EQ(LogMessages().back(), "WSAStartup() failed!");
  EXPECT_EQ(platform::testing::NetOpCount(NetOp::Cleanup), 0);
  EXPECT_EQ(DiscRecord.revision, 1);
}

// The server has the entry once it has accepted the end of the data: a QUIT
// that cannot be sent after that changes nothing of it, and the user is told
// the entry was submitted.
TEST_F(SubmitTest, AQuitThatCannotBeSentAfterTheEntryWasAcceptedStillTellsItSubmitted) {
  using platform::testing::NetOp;
  AttachWith();
  StageEntry();
  std::vector<SmtpStep> script = ScriptFor({});
  const std::string whole = Submit(&script);
  ASSERT_EQ(whole, Wire(kAllSegments));
  const int sends = platform::testing::NetOpCount(NetOp::Send);  // the last one is QUIT
  platform::testing::ResetUi();
  platform::testing::ClearNetFaults();
  platform::testing::FailNetOp(NetOp::Send, sends);
  const std::string withoutQuit = Submit(&script);
  EXPECT_EQ(withoutQuit, Wire(kDot + 1));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{Box(kWindow, kQuestion), Box(kWindow, "Entry submitted!")}));
  EXPECT_TRUE(LogMessages().back().starts_with("send() failed ")) << LogMessages().back();
}

// A mail line that begins with "." goes out with a second one in front, which
// the server takes off again (RFC 5321, 4.5.2): the line neither ends the
// data nor loses its dot.
std::string Unstuffed(const std::string& body) {
  std::string out;
  for (std::size_t start = 0; start < body.size();) {
    std::size_t end = body.find("\r\n", start);
    end = end == std::string::npos ? body.size() : end + 2;
    out += body.compare(start, 1, ".") == 0 ? body.substr(start + 1, end - start - 1) : body.substr(start, end - start);
    start = end;
  }
  return out;
}

// Quoted-printable text breaks long lines, so a piece of a title can begin a
// line of the mail with ".". It is doubled on the wire, and the entry
// arrives whole.
TEST_F(SubmitTest, AMailLineThatBeginsWithADotIsDoubled) {
  AttachWith();
  StageEntry();
  // Quoted, "TTITLE0=" and the words up to 1997 fill the first line's 75
  // characters; the dots begin the second. The whole title fits one line of
  // the entry.
  SetTitles({"Caf\xe9 Soci\xe9t\xe9 \xc0 la Plage, Live \xe0 Z\xfcrich in Summer 1997...and After", "Second wind"});
  std::vector<SmtpStep> script = ScriptFor({});
  std::string received = Submit(&script);
  EXPECT_NE(received.find("=\r\n....and After\r\n"), std::string::npos) << received;
  const Expected quoted{.charset = "ISO-8859-1", .encoding = "quoted-printable"};
  const std::string before = Wire(kData + 1, quoted) + Header(quoted);
  ASSERT_EQ(received.substr(0, before.size()), before);
  std::size_t end = received.rfind("\r\n.\r\nQUIT\r\n");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(DecodeQuotedPrintable(Unstuffed(received.substr(before.size(), end + 2 - before.size()))), WireBody());
  EXPECT_EQ(Boxes().back(), Box(kWindow, "Entry submitted!"));
}

}  // namespace
}  // namespace vcddb::test
