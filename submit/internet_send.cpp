#include "submit/internet_send.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/disc_record.h"
#include "core/identity.h"
#include "localdb/entry_writer.h"
#include "localdb/local_lookup.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "remote/line_transport.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"
#include "ui/small_services.h"

namespace vcddb {

namespace {

constexpr int kLineSize = 1024;
constexpr int kHostNameSize = 255;
constexpr std::size_t kHeloNameSize = 256;  // 255 characters and the NUL
constexpr int kSendOverflowLength = 800;
// The greeting's optional second line is waited for this long, then given up.
constexpr int kGreetingDrainSeconds = 2;
constexpr unsigned kConnectPauseMs = 200;

std::string_view TextOf(const Text& text) { return text ? std::string_view(*text) : std::string_view(); }

bool ValidCategory(const char* category) {
  for (const char* name : CategoryTable)
    if (category[0] != '\0' && EqualNoCase(category, name)) return true;
  return false;
}

void Box(platform::WindowHandle owner, const char* text) {
  platform::ShowMessageBox(owner, text, kCaption, platform::MB_OK);
}


// The common end, run by destructors in this order whichever way the call
// ends: the connection released, the network layer shut down, the entry file
// closed (once), the temporary file deleted. A file that could not be opened
// again is simply never closed here.
struct TempFileRemover {
  const std::string& path;
  ~TempFileRemover() { platform::RemoveFile(path); }
};
struct NetSession {
  ~NetSession() { platform::NetCleanup(); }
};

// The reply with the line end that GetString leaves in it (a CR before the
// LF) taken off, so that log lines and boxes show the server's text alone.
void TrimReply(char* line) {
  std::size_t n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\r') line[n - 1] = '\0';
}

// The whole of a small file; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::string& content) {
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

// Sends a command and reads its reply. Returns true when the reply begins with
// expected. A wrong reply is logged with logFormat, then shown in box; a failed
// send or read ends without a box (the line layer has logged it and closed).
bool Command(SocketHandle& socket, platform::WindowHandle window, const char* text, const char* expected,
             const char* logFormat, const char* box) {
  if (SendSmtpLine(socket, text) == -1) return false;
  char line[kLineSize];
  if (GetString(socket, line, kLineSize, 0) == 0) return false;
  if (std::strncmp(line, expected, 3) == 0) return true;
  TrimReply(line);
  WriteLog(logFormat, line);
  Box(window, box);
  return false;
}

// Steps a to j of the exchange on a connected socket; shows its own boxes.
void Exchange(SocketHandle& socket, platform::WindowHandle window, const char* heloName, const char* tempName,
              const char* discId) {
  char line[kLineSize];

  // a: the greeting.
  if (GetString(socket, line, kLineSize, 0) == 0) return;
  if (std::strncmp(line, "220", 3) != 0) {
    WriteLog("Server not ready");
    Box(window, "Server not ready");
    socket.Close();
    return;
  }

  // b: a greeting may have a second line; whatever comes within the short
  // wait is dropped, and the connection stays open either way.
  const std::int32_t savedTimeout = DriverSettings.RemoteTimeout;
  DriverSettings.RemoteTimeout = kGreetingDrainSeconds;
  GetString(socket, line, kLineSize, 1);
  DriverSettings.RemoteTimeout = savedTimeout;

  // c to f.
  std::string text = std::string("HELO ") + heloName;
  if (!Command(socket, window, text.c_str(), "250", "HELO answer not ok %s", "Server denied access after HELO"))
    return;
  text = std::string("MAIL FROM:<") + DriverSettings.EmailAddress + ">";
  if (!Command(socket, window, text.c_str(), "250", "MAIL FROM answer not ok %s", "Server denied MAIL FROM address"))
    return;
  text = std::string("RCPT TO:<") + REPOSITORY_ADDRESS + ">";
  if (!Command(socket, window, text.c_str(), "250", "RCPT TO answer not ok %s", "Server denied RCPT TO address"))
    return;
  if (!Command(socket, window, "DATA", "354", "DATA answer not ok %s", "Server denied DATA")) return;

  // g: the one header line and the empty line that ends the header. The
  // category is one of the table's names, so it needs no further care.
  std::string category = DiscRecord.category;
  for (char& c : category)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  text = "Subject: cddb " + category + " " + discId;
  if (SendSmtpLine(socket, text.c_str()) == -1 || SendSmtpLine(socket, "") == -1) return;

  // h: the entry as written. Lines are read as they were written; a line that
  // begins with "." gets a second one in front, so no text of the entry (a
  // title the host set with a line break in it, say) can end the data early
  // and have the rest taken as commands.
  std::string body;
  if (!ReadWholeFile(tempName, body)) {
    WriteLog("Couldn't open temporary file! (%s)", tempName);
    return;
  }
  for (std::size_t start = 0; start < body.size();) {
    std::size_t end = body.find('\n', start);
    if (end == std::string::npos) end = body.size();
    std::string bodyLine = body.substr(start, end - start);
    start = end + 1;
    if (!bodyLine.empty() && bodyLine.back() == '\r') bodyLine.pop_back();
    if (bodyLine.starts_with(".")) bodyLine.insert(0, ".");
    if (SendSmtpLine(socket, bodyLine.c_str()) == -1) return;
  }

  // i and j. The answer to QUIT is not waited for: the entry is in the
  // server's hands once "." has been accepted.
  if (!Command(socket, window, ".", "250", "DATA end answer not ok %s", "Server denied DATA end")) return;
  if (SendSmtpLine(socket, "QUIT") == -1) return;
  Box(window, "Entry submitted!");
}

}  // namespace

void InternetSend(platform::WindowHandle window) {
  // 1 and 2.
  if (platform::ShowMessageBox(window, "Are You sure You want to send this entry to the CDDB repository?", kCaption,
                               platform::MB_YESNO) == platform::IDNO)
    return;
  WriteLog("DBInternetSend()");

  DiscEntry& r = DiscRecord;
  // 3.
  if (!ValidCategory(r.category)) {
    WriteLog("Illegal category");
    Box(0, "Invalid category for submitting to the CDDB repository!");
    return;
  }
  // 4.
  if (TextOf(r.discIds).empty() || DiscToc.discId[0] == '\0') {
    WriteLog("Error! Discid is empty!");
    return;
  }
  // 5: kept even when a later check fails.
  if (r.discIds->find(DiscToc.discId) == std::string::npos) {
    r.discIds.reset();
    AppendText(r.discIds, DiscToc.discId);
  }
  // 6: the disc in the drive must still be the one the entry was made for.
  char discId[kDiscIdSize];
  std::memcpy(discId, DiscToc.discId, sizeof discId);
  ReadToc(DiscToc.mciDevice, nullptr);
  if (std::strcmp(discId, DiscToc.discId) != 0) {
    WriteLog("Discid in entry isn't the same as the current disc!");
    Box(window, "DiscID missmatch!");
    return;
  }
  // 7.
  std::string_view artist = TextOf(r.artist);
  if (artist.empty() || EqualNoCase(artist, "New Artist") || EqualNoCase(TextOf(r.title), "New Title")) {
    WriteLog("Bad Artist or Title entries");
    Box(0, "Illegal artist or title value");
    return;
  }
  // 8.
  std::size_t slots = r.trackCount < 0 ? 0 : static_cast<std::size_t>(r.trackCount);
  if (slots > r.trackTitles.size()) slots = r.trackTitles.size();
  for (std::size_t i = 0; i < slots; ++i) {
    if (StartsWithNoCase(TextOf(r.trackTitles[i]), "Track ")) {
      WriteLog("Bad track name");
      Box(0, "Illegal track name");
      return;
    }
  }
  // 9. MakeTempFileName has made the file already, so it is deleted on every
  // path from here on, this one included.
  // The path's room is made before the file: once the file exists, nothing
  // may fail before the remover holds its name.
  std::string tempPath;
  tempPath.reserve(kTempNameSize);
  char tempName[kTempNameSize];
  MakeTempFileName(tempName);
  tempPath.assign(tempName);
  TempFileRemover removeTemp{tempPath};
  platform::File entry = platform::OpenFile(tempName, platform::OpenMode::Replace);
  if (!entry.is_open()) {
    WriteLog("Couldn't open temporary file! (%s)", tempName);
    Box(window, "Couldn't create temp file");
    return;
  }

  // 10 and 11.
  ++r.revision;
  std::string text;
  WriteEntry(text, false);
  entry.Write(text);
  // An entry that did not reach the disk whole (a full disk, say) would go
  // out cut short; it is not sent.
  if (!entry.Close()) {
    WriteLog("Couldn't write temporary file! (%s)", tempName);
    Box(window, "Couldn't create temp file");
    return;
  }

  // 12.
  if (platform::NetStartup(1, 1) != 0) {
    Box(0, "Failed to initialize winsock!");
    WriteLog("WSAStartup() failed!");
    return;
  }
  NetSession session;
  WriteLog("Send SMTP");

  // 14 and 15. An over-long host name and Domain are cut at the end of the
  // HELO name's 255 characters.
  char hostName[kHostNameSize];
  if (platform::LocalHostName(hostName, kHostNameSize) != 0) {
    WriteLog("gethostname() failed!");
    Box(window, "Couldn't get local hostname!");
    return;
  }
  char heloName[kHeloNameSize];
  CopyToSlot(heloName, std::string(hostName) + "." + DriverSettings.Domain);

  // 16 to 19.
  SocketHandle socket;
  if (!OpenSocket(socket) || !ConnectToServer(socket, DriverSettings.EmailServer, kSmtpPort, window)) return;
  WriteLog("Connected to %s", DriverSettings.EmailServer);
  platform::SleepMs(kConnectPauseMs);

  Exchange(socket, window, heloName, tempName, discId);
}

int SendSmtpLine(SocketHandle& socket, const char* text) {
  std::size_t length = std::strlen(text);
  if (length >= static_cast<std::size_t>(kSendOverflowLength))
    WriteLog("Sending: Overflow");
  else
    WriteLog("Sending: %s", text);
  // SMTP lines end with CR LF: a bare LF is refused by careful servers and
  // never ends the data on some. Line and end go out in one send.
  std::string wire(text, length);
  wire += "\r\n";
  if (!socket.valid() || platform::SendBytes(socket.get(), wire.data(), static_cast<int>(wire.size())) < 0) {
    WriteLog("send() failed %d", platform::LastNetError());
    socket.Close();
    return -1;
  }
  return 1;
}

}  // namespace vcddb
