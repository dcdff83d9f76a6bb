// The submission's mail as text: its character set, its date, quoted-printable
// lines, and the SMTP replies it is sent against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submit/mail_message.h"
#include "submit/smtp_reply.h"

namespace vcddb::test {
namespace {

// The cases fix an order of preference: pure ASCII, the empty text included, then well-formed
// UTF-8, and failing that a single-byte set. Bytes from 0x80 to 0x9F decide between the last two:
// "\xc0\xaf" has none and is ISO-8859-1, while "\xed\xa0\x80" ends in 0x80 and is windows-1252.
TEST(TextCharset, NamesTheSetTheBytesAreIn) {
  struct Case {
    std::string text;
    const char* charset;
  } cases[] = {
      {"Harbour Lights", "US-ASCII"},
      {"", "US-ASCII"},
      {"Bj\xc3\xb6rk / J\xc3\xb3sef", "UTF-8"},
      {"\xe2\x82\xac and \xf0\x9f\x8e\xb5", "UTF-8"},
      {"Bj\xf6rk", "ISO-8859-1"},
      {"Caf\xe9 \xc3", "ISO-8859-1"},         // a sequence cut off at the end
      {"\xc0\xaf", "ISO-8859-1"},             // an overlong "/"
      {"\xed\xa0\x80", "windows-1252"},       // a surrogate, and 0x80 a letter of the code page
      {"Price \x80 5, \x93quoted\x94", "windows-1252"},
  };
  for (const Case& c : cases) EXPECT_STREQ(TextCharset(c.text), c.charset) << c.text;
}

// The fields are year, month, day, weekday with Sunday as 0, hour, minute, second and the offset
// from UTC in minutes. The offset is split into hours and minutes behind its sign: 330 is 5 * 60 +
// 30, so -330 gives -0530, and zero is written with a plus.
TEST(MailDate, IsTheRfc5322Form) {
  EXPECT_EQ(MailDate({2026, 12, 22, 2, 3, 21, 53, 60}), "Tue, 22 Dec 2026 03:21:53 +0100");
  EXPECT_EQ(MailDate({2027, 1, 3, 0, 23, 5, 9, -330}), "Sun, 03 Jan 2027 23:05:09 -0530");
  EXPECT_EQ(MailDate({2026, 7, 1, 3, 0, 0, 0, 0}), "Wed, 01 Jul 2026 00:00:00 +0000");
}

// A line may hold 76 characters with the "=" of its soft break counted, so 80 letters become 75
// plus "=" and 5 more. After 74 letters an =E9 would reach column 77, so the break comes early and
// the escape opens the next line.
TEST(QuotedPrintable, EscapesWhatIsNotPrintableAndKeepsLinesShort) {
  struct Case {
    std::string line;
    std::vector<std::string> lines;
  } cases[] = {
      {"TTITLE0=Harbour Lights", {"TTITLE0=3DHarbour Lights"}},
      {"DTITLE=Bj\xf6rk / J\xf3sef", {"DTITLE=3DBj=F6rk / J=F3sef"}},
      {"EXTD=trailing blank ", {"EXTD=3Dtrailing blank=20"}},
      {"tab\tinside", {"tab\tinside"}},
      {"", {""}},
      {std::string(80, 'a'), {std::string(75, 'a') + "=", std::string(5, 'a')}},
      // An escape is never split by a soft break.
      {std::string(74, 'a') + "\xe9" + "b", {std::string(74, 'a') + "=", "=E9b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = QuotedPrintableLines(c.line);
    EXPECT_EQ(got, c.lines) << c.line;
    for (const std::string& l : got) EXPECT_LE(l.size(), 76u) << l;
  }
}

TEST(BuildMail, HeaderFieldsAndTheBodysEncoding) {
  MailFields f{"me@example.org", "cddb-submit@vantrel.example", "cddb rock 0d012c02", "1.2@example.org",
               {2026, 12, 22, 2, 3, 21, 53, 60}};
  const std::vector<std::string> header = {
      "From: me@example.org",           "To: cddb-submit@vantrel.example", "Date: Tue, 22 Dec 2026 03:21:53 +0100",
      "Message-ID: <1.2@example.org>",  "Subject: cddb rock 0d012c02",     "MIME-Version: 1.0"};
  struct Case {
    const char* name;
    // Line ends may be CR LF or a bare LF; the body comes back as lines that carry neither.
    std::string entry;
    const char* charset;
    bool eightBit;  // the server offered 8BITMIME
    const char* encoding;
    bool eightBitBody;
    // Left empty where the body is not compared line by line; the length check in the loop still
    // covers it.
    std::vector<std::string> body;
  } cases[] = {
      {"ASCII", "# xmcd\r\nDTITLE=A / B\r\n", "US-ASCII", false, "7bit", false, {"# xmcd", "DTITLE=A / B"}},
      {"Latin-1 with 8BITMIME", "DTITLE=Bj\xf6rk\n", "ISO-8859-1", true, "8bit", true, {"DTITLE=Bj\xf6rk"}},
      {"Latin-1 without", "DTITLE=Bj\xf6rk\n", "ISO-8859-1", false, "quoted-printable", false, {"DTITLE=3DBj=F6rk"}},
      {"a line too long for SMTP", "EXTD=" + std::string(1000, 'x') + "\n", "US-ASCII", true, "quoted-printable",
       false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as the opposite of the expected answer, so a BuildMail that never sets it fails the
    // check.
    bool eightBitBody = !c.eightBitBody;
    std::vector<std::string> mail = BuildMail(f, c.entry, c.charset, c.eightBit, eightBitBody);
    std::vector<std::string> expected = header;
    expected.push_back(std::string("Content-Type: text/plain; charset=") + c.charset);
    expected.push_back(std::string("Content-Transfer-Encoding: ") + c.encoding);
    expected.push_back("");
    // Stops the test before the iterator arithmetic below could run past the end of a short mail.
    ASSERT_GE(mail.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(mail.begin(), mail.begin() + static_cast<long>(expected.size())), expected);
    if (!c.body.empty()) {
      EXPECT_EQ(std::vector<std::string>(mail.begin() + static_cast<long>(expected.size()), mail.end()), c.body);
    }
    // SMTP allows 998 characters before the CR LF. The entry of 5 + 1000 characters is over that,
    // which forces quoted-printable although it is ASCII and the server offers 8BITMIME.
    for (const std::string& line : mail) EXPECT_LE(line.size(), 998u);
    EXPECT_EQ(eightBitBody, c.eightBitBody);
  }
}

TEST(SmtpReply, LinesUpToTheOneWithoutADash) {
  struct Case {
    std::vector<std::string> lines;
    std::size_t taken;  // lines until the reply was complete
    std::string last;
    bool eightBitMime;
  } cases[] = {
      {{"220 mail.test ready\r"}, 1, "220 mail.test ready", false},
      {{"220-mail.test\r", "220-second\r", "220 third\r", "extra"}, 3, "220 third", false},
      {{"250-mail.test\r", "250-SIZE 10240000\r", "250-8bitmime\r", "250 HELP\r"}, 4, "250 HELP", true},
      {{"250-mail.test", "250 8BITMIME"}, 2, "250 8BITMIME", true},
      {{"250-x", "250"}, 2, "250", false},
      {{"25"}, 1, "25", false},
      {{""}, 1, "", false},
      {{"250-8BITMIMEX", "250 ok"}, 2, "250 ok", false},
  };
  for (const Case& c : cases) {
    SmtpReply reply;
    std::size_t taken = 0;
    // Feeds lines until AddReplyLine reports the end, as a reader of the socket would: in the
    // second case "extra" is never handed over, so taken stays at 3.
    for (const std::string& line : c.lines) {
      ++taken;
      if (AddReplyLine(reply, line)) break;
    }
    EXPECT_EQ(taken, c.taken) << c.lines[0];
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.last, c.last);
    EXPECT_EQ(reply.eightBitMime, c.eightBitMime) << c.lines[0];
  }
  SmtpReply reply;
  AddReplyLine(reply, "354 go ahead");
  EXPECT_TRUE(ReplyIs(reply, "354"));
  EXPECT_FALSE(ReplyIs(reply, "250"));
}

}  // namespace
}  // namespace vcddb::test
