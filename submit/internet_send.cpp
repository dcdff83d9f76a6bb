#include "submit/internet_send.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/categories.h"
#include "core/disc_record.h"
#include "core/identity.h"
#include "core/text_charset.h"
#include "localdb/entry_writer.h"
#include "localdb/local_lookup.h"
#include "net/connection.h"
#include "net/line_channel.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "submit/http_submit.h"
#include "submit/mail_message.h"
#include "submit/smtp_reply.h"
#include "submit/submission.h"
#include "toc/disc_toc.h"
#include "ui/small_services.h"

namespace vcddb {

namespace {

constexpr int kHostNameSize = 255;
constexpr std::size_t kHeloNameSize = 256;  // 255 characters and the NUL
constexpr unsigned kConnectPauseMs = 200;

std::string_view TextOf(const Text& text) { return text ? std::string_view(*text) : std::string_view(); }

// The common end, run by destructors whichever way the call ends, in this
// order: the connection released, the network layer shut down
// (NetSession), the temporary file deleted.
struct TempFileRemover {
  const std::string& path;
  ~TempFileRemover() { platform::RemoveFile(path); }
};

// The whole of a small file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content) {
  platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
  if (!file.is_open()) return false;
  char chunk[4096];
  for (;;) {
    long n = file.Read(chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(chunk, static_cast<std::size_t>(n));
  }
}

// The checks an entry must pass before it may go to the repository, in the
// order the user hears of them. Each failing one is logged and most are told.
// The table of contents is read again on the way, so that an entry is never
// sent for a disc that is no longer in the drive; discId receives its ID.
bool EntryFitToSend(platform::WindowHandle window, char (&discId)[kDiscIdSize]) {
  DiscEntry& r = DiscRecord;
  if (TableCategory(r.category) == nullptr) {
    WriteLog("Illegal category");
    Tell(0, OutcomeWord::Failed, "Invalid category for submitting to the CDDB repository!");
    return false;
  }
  if (TextOf(r.discIds).empty() || DiscToc.discId[0] == '\0') {
    WriteLog("Error! Discid is empty!");
    SetOutcome(OutcomeWord::Failed, "the entry has no disc ID: look the disc up first");
    return false;
  }
  // An entry made for another disc goes out under this disc's ID alone; the
  // record keeps the change even when a later check fails.
  if (r.discIds->find(DiscToc.discId) == std::string::npos) {
    r.discIds.reset();
    AppendText(r.discIds, DiscToc.discId);
  }
  std::memcpy(discId, DiscToc.discId, sizeof discId);
  ReadToc(DiscToc.mciDevice, nullptr);
  if (std::strcmp(discId, DiscToc.discId) != 0) {
    WriteLog("Discid in entry isn't the same as the current disc!");
    Tell(window, OutcomeWord::Failed, "DiscID missmatch!");
    return false;
  }
  std::string_view artist = TextOf(r.artist);
  if (artist.empty() || EqualNoCase(artist, "New Artist") || EqualNoCase(TextOf(r.title), "New Title")) {
    WriteLog("Bad Artist or Title entries");
    Tell(0, OutcomeWord::Failed, "Illegal artist or title value");
    return false;
  }
  std::size_t slots = r.trackCount < 0 ? 0 : static_cast<std::size_t>(r.trackCount);
  if (slots > r.trackTitles.size()) slots = r.trackTitles.size();
  for (std::size_t i = 0; i < slots; ++i) {
    if (StartsWithNoCase(TextOf(r.trackTitles[i]), "Track ")) {
      WriteLog("Bad track name");
      Tell(0, OutcomeWord::Failed, "Illegal track name");
      return false;
    }
  }
  return true;
}

// The entry in its submission form into the temporary file, its revision
// raised by one. An entry that did not reach the disk whole (a full disk,
// say) would go out cut short: false, and it is not sent.
bool WriteSubmission(platform::WindowHandle window, const std::string& tempPath) {
  platform::File file = platform::OpenFile(tempPath, platform::OpenMode::Replace);
  if (!file.is_open()) {
    WriteLog("Couldn't open temporary file! (%s)", tempPath.c_str());
    Tell(window, OutcomeWord::Failed, "Couldn't create temp file");
    return false;
  }
  ++DiscRecord.revision;
  std::string text;
  WriteEntry(text, false);
  file.Write(text);
  if (!file.Close()) {
    WriteLog("Couldn't write temporary file! (%s)", tempPath.c_str());
    Tell(window, OutcomeWord::Failed, "Couldn't create temp file");
    return false;
  }
  return true;
}

// Sends a command and reads its reply. Returns true when the reply's code is
// expected. A wrong reply is logged with logFormat, then shown in box; a
// failed send or read ends without a box (the line layer has logged it and
// closed).
bool Command(LineChannel& smtp, platform::WindowHandle window, const std::string& text, const char* expected,
             const char* logFormat, const char* box) {
  SmtpReply reply;
  if (SendString(smtp, text.c_str()) == -1 || !ReadReply(smtp, reply)) return false;
  if (ReplyIs(reply, expected)) return true;
  WriteLog(logFormat, reply.last.c_str());
  TellAnswer(window, OutcomeWord::Refused, box, reply.last);
  return false;
}

// EHLO, so that the server can say whether it takes 8-bit text; HELO when a
// server does not know EHLO. Returns false when neither is accepted (told as
// HELO's refusal) or the connection is gone.
bool Greet(LineChannel& smtp, platform::WindowHandle window, const char* heloName, bool& eightBitMime) {
  SmtpReply reply;
  if (SendString(smtp, (std::string("EHLO ") + heloName).c_str()) == -1 || !ReadReply(smtp, reply)) return false;
  if (ReplyIs(reply, "250")) {
    eightBitMime = reply.eightBitMime;
    return true;
  }
  WriteLog("EHLO answer not ok %s", reply.last.c_str());
  eightBitMime = false;
  return Command(smtp, window, std::string("HELO ") + heloName, "250", "HELO answer not ok %s",
                 "Server denied access after HELO");
}

// The left and right parts of the mail's Message-ID: the time, the disc and
// the clock's count make it unique; the right part is the domain of the
// sender's address, or the local host's name.
std::string MessageId(const platform::LocalDateTime& d, const char* discId, const char* hostName) {
  std::string_view address = DriverSettings.EmailAddress;
  std::string_view domain = address.substr(address.find_last_of('@') + 1);
  if (address.find('@') == std::string_view::npos || domain.empty() ||
      domain.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") !=
          std::string_view::npos)
    domain = hostName;
  char left[64];
  std::snprintf(left, sizeof left, "%04d%02d%02d%02d%02d%02d.%s.%08x", d.year, d.month, d.day, d.hour, d.minute,
                d.second, discId, static_cast<unsigned>(platform::MonotonicMs()));
  return std::string(left) + "@" + std::string(domain);
}

// The mail: its envelope, its header, the entry as its body.
void Exchange(LineChannel& smtp, platform::WindowHandle window, const char* heloName, const char* hostName,
              const std::string& tempPath, const char* discId) {
  // The whole greeting, one line or several; a server that never ends it is
  // stopped by the deadline.
  SmtpReply greeting;
  if (!ReadReply(smtp, greeting)) return;
  if (!ReplyIs(greeting, "220")) {
    WriteLog("Server not ready");
    TellAnswer(window, OutcomeWord::Refused, "Server not ready", greeting.last);
    smtp.socket.Close();
    return;
  }

  bool eightBitMime = false;
  if (!Greet(smtp, window, heloName, eightBitMime)) return;

  std::string entry;
  if (!ReadWholeFile(tempPath, entry)) {
    WriteLog("Couldn't open temporary file! (%s)", tempPath.c_str());
    SetOutcome(OutcomeWord::Failed, "the entry's temporary file " + tempPath + " could not be read back: " +
                                        platform::FileErrorText(platform::LastFileError()));
    return;
  }
  MailFields fields;
  fields.from = DriverSettings.EmailAddress;
  fields.to = DriverSettings.RepositoryAddress;
  fields.subject = "cddb " + LowerCaseCategory() + " " + discId;
  fields.date = platform::CurrentLocalDateTime();
  fields.messageId = MessageId(fields.date, discId, hostName);
  bool eightBitBody = false;
  std::vector<std::string> mail = BuildMail(fields, entry, RecordCharset(), eightBitMime, eightBitBody);

  std::string mailFrom = std::string("MAIL FROM:<") + DriverSettings.EmailAddress + ">";
  if (eightBitBody) mailFrom += " BODY=8BITMIME";
  if (!Command(smtp, window, mailFrom, "250", "MAIL FROM answer not ok %s", "Server denied MAIL FROM address") ||
      !Command(smtp, window, std::string("RCPT TO:<") + DriverSettings.RepositoryAddress + ">", "250",
               "RCPT TO answer not ok %s", "Server denied RCPT TO address") ||
      !Command(smtp, window, "DATA", "354", "DATA answer not ok %s", "Server denied DATA"))
    return;

  // A line that begins with "." gets a second one in front, so no text of
  // the entry (a title the host set with a line break in it, say) can end the
  // data early and have the rest taken as commands.
  for (std::string& line : mail) {
    if (line.starts_with(".")) line.insert(0, ".");
    if (SendString(smtp, line.c_str()) == -1) return;
  }

  // Once the "." is out, the mail is whole at the server: an answer that does
  // not come leaves it unknown whether the server kept it.
  SmtpReply reply;
  if (SendString(smtp, ".") == -1) return;
  if (!ReadReply(smtp, reply)) {
    TellUnconfirmed("the repository");
    return;
  }
  if (!ReplyIs(reply, "250")) {
    WriteLog("DATA end answer not ok %s", reply.last.c_str());
    TellAnswer(window, OutcomeWord::Refused, "Server denied DATA end", reply.last);
    return;
  }
  // The answer to QUIT is not waited for, nor does a QUIT that cannot be sent
  // change anything: the entry is in the server's hands once "." has been
  // accepted.
  SendString(smtp, "QUIT");
  SetOutcome(OutcomeWord::Submitted, "");
  SetServerAnswer(reply.last);
  Box(window, "Entry submitted!");
}

// An address that can stand between the angle brackets of MAIL FROM or RCPT
// TO: none of "<", ">", a blank or a control character, which would end it
// early or add words (and commands) of its own.
bool UsableAddress(const char* address) {
  return address[0] != '\0' && std::strpbrk(address, "<> ") == nullptr && !HasControlCharacter(address);
}

// The addresses a submission needs, checked before anything is sent: the
// sender's, and for a mail the repository's.
bool AddressesUsable(platform::WindowHandle window, bool mail) {
  if (DriverSettings.EmailAddress[0] == '\0') {
    WriteLog("No e-mail address to submit from");
    Tell(window, OutcomeWord::Failed,
         "Please enter your e-mail address in the CDDB options first: the repository answers a submission by "
         "mail.");
    return false;
  }
  if (!UsableAddress(DriverSettings.EmailAddress)) {
    WriteLog("Illegal e-mail address");
    Tell(window, OutcomeWord::Failed,
         "The e-mail address in the CDDB options can't be used: it must not contain blanks, \"<\" or \">\".");
    return false;
  }
  if (mail && !UsableAddress(DriverSettings.RepositoryAddress)) {
    WriteLog("Illegal repository address");
    Tell(window, OutcomeWord::Failed,
         "The repository address (RepositoryAddress) can't be used: it must not be empty or contain blanks, "
         "\"<\" or \">\".");
    return false;
  }
  return true;
}

}  // namespace

void InternetSend(platform::WindowHandle window) {
  if (platform::ShowMessageBox(window, "Are You sure You want to send this entry to the CDDB repository?", kCaption,
                               platform::MB_YESNO) == platform::IDNO) {
    SetOutcome(OutcomeWord::Cancelled, "nothing was sent");
    return;
  }
  WriteLog("DBInternetSend()");
  char discId[kDiscIdSize];
  // The entry first, then the addresses the submission needs: nothing is
  // written or sent for a submission that cannot go out.
  const bool http = SubmitsByHttp();
  if (!EntryFitToSend(window, discId) || !AddressesUsable(window, !http)) return;
  if (http) {
    SubmitByHttp(window, discId);
    return;
  }

  // The path's room is made before the file: once MakeTempFileName has made
  // the file, nothing may fail before the remover holds its name, and the
  // file is deleted on every way out from there.
  std::string tempPath;
  tempPath.reserve(kTempNameSize);
  char tempName[kTempNameSize];
  MakeTempFileName(tempName);
  tempPath.assign(tempName);
  TempFileRemover removeTemp{tempPath};
  if (!WriteSubmission(window, tempPath)) return;

  if (!StartNetworkOrTell()) return;
  NetSession session;
  WriteLog("Send SMTP");

  // An over-long host name and Domain are cut at the end of the HELO name's
  // 255 characters.
  char hostName[kHostNameSize];
  if (platform::LocalHostName(hostName, kHostNameSize) != 0) {
    WriteLog("gethostname() failed!");
    Tell(window, OutcomeWord::Failed, "Couldn't get local hostname!");
    return;
  }
  char heloName[kHeloNameSize];
  CopyToSlot(heloName, std::string(hostName) + "." + DriverSettings.Domain);

  // SMTP lines end with CR LF: a bare LF is refused by careful servers and
  // never ends the data on some.
  LineChannel smtp(kSmtpLineEnd);
  if (!OpenSocket(smtp)) return;
  if (!ConnectOrTell(smtp, DriverSettings.EmailServer, kSmtpPort, "EmailServer", window)) return;
  WriteLog("Connected to %s", DriverSettings.EmailServer);
  platform::SleepMs(kConnectPauseMs);

  StartDeadline(smtp);
  Exchange(smtp, window, heloName, hostName, tempPath, discId);
  LogIfGivenUp(smtp, "Submission");
}

}  // namespace vcddb
