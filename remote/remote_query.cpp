#include "remote/remote_query.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/disc_record.h"
#include "core/identity.h"
#include "localdb/entry_reader.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/ui.h"
#include "remote/choose_entry.h"
#include "remote/line_transport.h"
#include "remote/match_list.h"
#include "resources/module_resources.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"
#include "ui/tray.h"

namespace vcddb {

namespace {

constexpr int kHelloSize = 100;
constexpr int kQuerySize = 8192;
constexpr int kLineSize = kEntryLineSize;
constexpr int kReadCategorySize = 32;
constexpr int kReadDiscIdSize = 80;  // also the work copy of EmailAddress
constexpr int kSavedDiscIdSize = 12;
constexpr int kHttpPort = 80;
constexpr int kCategoryWidth = 30;  // of a "200" line, from offset 4

struct Target {
  const char* name;
  int port;
};

// A command or request line, cut at the line buffer's capacity: the query
// command of a disc with 99 tracks is well under a kilobyte.
__attribute__((format(printf, 2, 3))) void FormatLine(char (&line)[kLineSize], const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
}

bool StartsWith(const char* line, const char* prefix) {
  return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// The hello text: "user host VantrelCDPlayer(CDDB) 1.07". An address the
// 80-byte work text cannot hold, or one that makes the hello text longer than
// its 99 characters, is not cut (a cut address names someone else): it gives
// the anonymous form, as an address without "@" does.
void BuildHello(char (&hello)[kHelloSize]) {
  char copy[kReadDiscIdSize];
  const char* address = DriverSettings.EmailAddress;
  std::size_t length = strnlen(address, sizeof DriverSettings.EmailAddress);
  if (length < sizeof copy) {
    std::memcpy(copy, address, length);
    copy[length] = '\0';
    if (char* at = std::strchr(copy, '@')) {
      *at = ' ';
      int n = std::snprintf(hello, sizeof hello, "%s %s %s", copy, kClientName, kDriverVersion);
      if (n >= 0 && n < kHelloSize) return;
    }
  }
  std::snprintf(hello, sizeof hello, "username hostname %s %s", kClientName, kDriverVersion);
}

// "cddb query <id> <tracks> <offset>... <seconds>". Bounded by the command's
// capacity; 99 tracks need well under a kilobyte.
void BuildQuery(char (&query)[kQuerySize]) {
  std::string text = "cddb query ";
  text += DiscToc.discId;
  text += ' ';
  text += std::to_string(DiscToc.trackCount);
  text += ' ';
  for (int i = 0; i < DiscToc.trackCount && i < static_cast<int>(DiscToc.frameOffsets.size()); ++i) {
    text += std::to_string(DiscToc.frameOffsets[static_cast<std::size_t>(i)]);
    text += ' ';
  }
  text += std::to_string(DiscToc.discLengthSeconds);
  CopyToSlot(query, text);
}

// Strips the CR and LF characters at the end of a received line.
void StripLineEnd(char* line) {
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
}

// Sends the request line, then CR twice: on the wire the line and LF, then
// CR LF CR LF, with no header field.
bool SendRequest(SocketHandle& socket, const char* request) {
  return SendString(socket, request) != -1 && SendString(socket, "\r") != -1 && SendString(socket, "\r") != -1;
}

// Drops header lines up to and including the empty line that ends them.
bool SkipHeader(SocketHandle& socket, char* line) {
  for (;;) {
    if (GetString(socket, line, kStatusLineSize, 0) == 0) return false;
    if (line[0] == '\0' || line[0] == '\r' || line[0] == '\n') return true;
  }
}

// Ends the query after a status line that names no entry to read.
int QuitAndClose(SocketHandle& socket) {
  if (socket.valid()) SendString(socket, "quit");
  socket.Close();
  return 0;
}

// The read category of a "200" line: the word at offset 4, which must end in
// a blank within 30 characters. A line without that end names no category
// that can be trusted, and is handled as a server error.
bool TakeExactCategory(const char* line, char (&category)[kReadCategorySize]) {
  std::string_view text(line);
  if (text.size() < 5) return false;
  std::string_view word = text.substr(4, kCategoryWidth);
  std::size_t blank = word.find(' ');
  if (blank == std::string_view::npos) return false;
  CopyToSlot(category, word.substr(0, blank));
  return true;
}

// The list of a 211 answer for as long as the query handles it: freed on
// every ending, the time-out included.
struct ListScope {
  ListScope() { matchList = CreateMatchList(); }
  ~ListScope() {
    selectedCandidate = nullptr;
    FreeMatchList(matchList);
    matchList = nullptr;
  }
  ListScope(const ListScope&) = delete;
  ListScope& operator=(const ListScope&) = delete;
};

// Reads the 211 list and lets the user choose. Returns 1 with the chosen
// category and disc ID, 0 after a time-out (socket closed) or Cancel (quit
// sent, socket closed).
int ChooseCandidate(SocketHandle& socket, char* line, char (&category)[kReadCategorySize],
                    char (&discId)[kReadDiscIdSize]) {
  WriteLog("No exact match! Building list!");
  ListScope scope;
  for (;;) {
    if (GetString(socket, line, kEntryLineSize, 0) == 0) return 0;
    StripLineEnd(line);
    if (line[0] == '.') break;
    if (matchList == nullptr) continue;  // out of memory: the list stays short, the dialogue in step
    MatchCandidate candidate;
    MakeCandidate(line, candidate);
    AppendMatch(matchList, candidate);
  }
  selectedCandidate = nullptr;
  std::intptr_t end = -1;
  if (matchList != nullptr)
    end = platform::ShowModalDialog(&kModuleResources, kChooseEntryDialog, platform::ActiveWindow(),
                                    ChooseEntryDlgProc, 0);
  // OK without a candidate (an empty list, a dialog that did not appear)
  // cannot name an entry: it ends as Cancel does.
  if (end != platform::IDOK || selectedCandidate == nullptr) return QuitAndClose(socket);
  CopyToSlot(category, selectedCandidate->category);
  CopyToSlot(discId, selectedCandidate->discId);
  return 1;
}

// discId holds the disc ID being read while the read runs, and the disc's own
// again on every way out.
class ReadDiscIdScope {
 public:
  explicit ReadDiscIdScope(const char* readId) {
    CopyToSlot(saved_, DiscToc.discId);
    CopyToSlot(DiscToc.discId, readId);
  }
  ~ReadDiscIdScope() { CopyToSlot(DiscToc.discId, saved_); }
  ReadDiscIdScope(const ReadDiscIdScope&) = delete;
  ReadDiscIdScope& operator=(const ReadDiscIdScope&) = delete;

 private:
  char saved_[kSavedDiscIdSize];
};

}  // namespace

int QueryRemoteServer() {
  entryMatched = 0;
  WriteLog("Query remote");

  const int options = DriverSettings.Options;
  const bool http = (options & OPT_USE_HTTP) != 0;
  const bool proxy = http && (options & OPT_USE_PROXY) != 0;

  char hello[kHelloSize];
  BuildHello(hello);
  char query[kQuerySize];
  BuildQuery(query);
  if (http) {
    SpacesToPlus(query);
    SpacesToPlus(hello);
  }
  char line[kLineSize];
  char category[kReadCategorySize] = {};
  char readId[kReadDiscIdSize] = {};

  SocketHandle socket;
  if (!OpenSocket(socket)) return 0;
  TrayUpdate("Vantrel CD Player - Connecting...");

  Target target{};
  if (!http) {
    WriteLog("Query normal");
    target = {DriverSettings.RemoteServer, DriverSettings.RemotePort};
    if (!ConnectToServer(socket, target.name, target.port, 0)) return 0;
    WriteLog("Connected to %s", target.name);
    platform::SleepMs(200);
    if (GetString(socket, line, kStatusLineSize, 0) == 0) return 0;
    if (!StartsWith(line, "200") && !StartsWith(line, "201")) {
      WriteLog("Remote server denies clients for the moment");
      platform::ShowMessageBox(0, "Remote server denies clients for the moment", kCaption, platform::MB_OK);
      return 0;
    }
    WriteLog("Connection ok!");
    FormatLine(line, "cddb hello %s", hello);
    if (SendString(socket, line) == -1) return 0;
    if (GetString(socket, line, kStatusLineSize, 0) == 0) return 0;
    if (!StartsWith(line, "200")) {
      WriteLog("Remote server denies clients for the moment");
      platform::ShowMessageBox(0, "Remote server denies clients for the moment", kCaption, platform::MB_OK);
      return 0;
    }
    TrayUpdate("Vantrel CD Player - Querying...");
    if (SendString(socket, query) == -1) return 0;
  } else {
    target = proxy ? Target{DriverSettings.RemoteProxyServer, DriverSettings.RemoteProxyPort}
                   : Target{DriverSettings.RemoteHTTPServer, kHttpPort};
    platform::NetAddress address = 0;
    bool resolved = platform::ResolveHost(target.name, address);
    int resolveError = platform::LastNetError();
    if (proxy)
      WriteLog("Query using HTTP proxy on port %d", DriverSettings.RemoteProxyPort);
    else
      WriteLog("Query using HTTP");
    if (!resolved) {
      WriteLog("gethostbyname() failed %d", resolveError);
      return 0;
    }
    if (platform::ConnectSocket(socket.get(), address, static_cast<std::uint16_t>(target.port)) != 0) {
      int error = platform::LastNetError();
      platform::ShowMessageBox(0, "Failed to connect to remote server!", kCaption, platform::MB_OK);
      WriteLog("connect() failed %d", error);
      return 0;
    }
    if (proxy)
      WriteLog("Connected to proxy %s", DriverSettings.RemoteProxyServer);
    else
      WriteLog("Connected to %s", DriverSettings.RemoteHTTPServer);
    TrayUpdate("Vantrel CD Player - Querying...");
    if (proxy)
      FormatLine(line, "GET http://%s%s?cmd=%s&hello=%s&proto=1 HTTP/1.0",
                    DriverSettings.RemoteHTTPServer, DriverSettings.RemoteHTTPPath, query, hello);
    else
      FormatLine(line, "GET %s?cmd=%s&hello=%s&proto=1 HTTP/1.0", DriverSettings.RemoteHTTPPath,
                    query, hello);
    if (!SendRequest(socket, line)) return 0;
    if (GetString(socket, line, kStatusLineSize, 0) == 0) return 0;
    std::string_view status(line);
    if (!status.starts_with("HTTP/") || status.size() < 12 || status.substr(9, 3) != "200") {
      platform::ShowMessageBox(0, "URL not found on remote server!", kCaption, platform::MB_OK);
      WriteLog("GET failed %d", platform::LastNetError());
      return 0;
    }
    if (!SkipHeader(socket, line)) return 0;
  }

  // The query answer.
  if (GetString(socket, line, kStatusLineSize, 0) == 0) return 0;
  if (StartsWith(line, "200") && TakeExactCategory(line, category)) {
    CopyToSlot(readId, DiscToc.discId);
  } else if (StartsWith(line, "211")) {
    if (ChooseCandidate(socket, line, category, readId) == 0) return 0;
  } else if (StartsWith(line, "202")) {
    WriteLog("No match on remote server!");
    return QuitAndClose(socket);
  } else {
    WriteLog("Server reported some unsupported error!");
    QuitAndClose(socket);
    platform::ShowMessageBox(0, "Server error!", kCaption, platform::MB_OK);
    return 0;
  }

  // The read, under the disc ID being read.
  {
    ReadDiscIdScope readScope(readId);
    TrayUpdate("Vantrel CD Player - Reading...");
    if (!http) {
      FormatLine(line, "cddb read %s %s", category, readId);
      if (SendString(socket, line) == -1) return 0;
    } else {
      socket.Close();
      if (!OpenSocket(socket)) return 0;
      if (!ConnectToServer(socket, target.name, target.port, 0)) return 0;
      if (proxy)
        FormatLine(line, "GET http://%s%s?cmd=cddb+read+%s+%s&hello=%s&proto=1 HTTP/1.0",
                      DriverSettings.RemoteHTTPServer, DriverSettings.RemoteHTTPPath, category, readId, hello);
      else
        FormatLine(line, "GET %s?cmd=cddb+read+%s+%s&hello=%s&proto=1 HTTP/1.0",
                      DriverSettings.RemoteHTTPPath, category, readId, hello);
      if (!SendRequest(socket, line)) return 0;
      if (GetString(socket, line, kStatusLineSize, 0) == 0) return 0;
      // The status of the read response is not examined; a body without a
      // status line loses its first line.
      if (StartsWith(line, "HTTP/") && !SkipHeader(socket, line)) return 0;
    }
    for (;;) {
      if (GetString(socket, line, kEntryLineSize, 0) == 0) return 0;
      StripLineEnd(line);
      if (line[0] == '.') break;
      ParseEntryLine(line, category);
    }
  }

  // Read under another disc ID: the record lists the disc in the drive too.
  if (entryMatched != 0 && (!DiscRecord.discIds || DiscRecord.discIds->find(DiscToc.discId) == std::string::npos)) {
    AppendText(DiscRecord.discIds, ",");
    AppendText(DiscRecord.discIds, DiscToc.discId);
  }
  if (!http) SendString(socket, "quit");
  socket.Close();
  return 1;
}

}  // namespace vcddb
