#include "remote/remote_query.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/categories.h"
#include "core/disc_record.h"
#include "core/identity.h"
#include "core/outcome.h"
#include "core/text_charset.h"
#include "localdb/entry_reader.h"
#include "localdb/local_lookup.h"
#include "net/connection.h"
#include "net/line_channel.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "remote/cddb_commands.h"
#include "remote/cddbp.h"
#include "remote/choose_entry.h"
#include "remote/http.h"
#include "remote/match_list.h"
#include "resources/module_resources.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"
#include "ui/tray.h"

namespace vcddb {

namespace {

constexpr int kLineSize = kEntryLineSize;
constexpr int kSavedDiscIdSize = 12;
constexpr int kCategoryWidth = 30;  // of a "200" line, from offset 4

// A line that begins with a three-digit code.
bool IsCode(const char* line) {
  for (int i = 0; i < 3; ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  return true;
}

// Strips the CR and LF characters at the end of a received line.
void StripLineEnd(char* line) {
  std::size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
}

// Ends the query after a status line that names no entry to read.
int QuitAndClose(LineChannel& channel) {
  if (channel.socket.valid()) SendString(channel, "quit");
  channel.socket.Close();
  return 0;
}

// The read category of a "200" line: the word at offset 4, which must end in
// a blank within 30 characters and be one of CategoryTable's names. Any other
// word would go into the read command and name the record's directory in the
// local database: the answer is handled as a server error.
bool TakeExactCategory(const char* line, char (&category)[kReadCategorySize]) {
  std::string_view text(line);
  if (text.size() < 5) return false;
  std::string_view word = text.substr(4, kCategoryWidth);
  std::size_t blank = word.find(' ');
  if (blank == std::string_view::npos) return false;
  const char* known = TableCategory(word.substr(0, blank));
  if (known == nullptr) return false;
  CopyToSlot(category, known);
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

// The position, from 1, of the chosen candidate in the list; 0 for none.
int ChosenNumber() {
  int n = 1;
  for (MatchCandidate* c = FirstMatch(matchList); c != nullptr; c = NextMatch(matchList), ++n)
    if (c == selectedCandidate) return n;
  return 0;
}

// Reads the 211 list (inexact) or 210 list and lets the user choose. Returns
// 1 with the chosen category and disc ID, 0 after a time-out (socket closed)
// or Cancel (quit sent, socket closed). The user's time in the dialog is not
// the server's: it is added to the channel's deadline. The outcome record
// keeps the list, how many the server offered and the one taken.
int ChooseCandidate(LineChannel& channel, char* line, char (&category)[kReadCategorySize],
                    char (&discId)[kReadDiscIdSize], const char* logLine, bool inexact) {
  WriteLog("%s", logLine);
  ListScope scope;
  for (;;) {
    if (GetString(channel, line, kEntryLineSize, 0) == 0) return 0;
    StripLineEnd(line);
    if (line[0] == '.') break;
    if (matchList == nullptr) continue;  // out of memory: the list stays short, the dialogue in step
    MatchCandidate candidate;
    if (!TakeCandidate(line, candidate)) {
      WriteLog("Bad candidate line skipped");
      continue;
    }
    if (matchList->count >= kMaxShownCandidates)
      ++matchList->dropped;
    else
      AppendMatch(matchList, candidate);
  }
  if (matchList != nullptr && matchList->dropped > 0)
    WriteLog("%d candidates, the first %d kept", matchList->count + matchList->dropped, matchList->count);
  const int offered = matchList != nullptr ? matchList->count + matchList->dropped : 0;
  if (matchList != nullptr)
    for (MatchCandidate* c = FirstMatch(matchList); c != nullptr; c = NextMatch(matchList))
      AddOfferedEntry(c->category, c->discId, c->discTitle);
  selectedCandidate = nullptr;
  std::intptr_t end = -1;
  if (matchList != nullptr) {
    std::uint32_t shown = platform::MonotonicMs();
    end = platform::ShowModalDialog(&kModuleResources, kChooseEntryDialog, platform::ActiveWindow(),
                                    ChooseEntryDlgProc, 0);
    ExtendDeadline(channel, platform::MonotonicMs() - shown);
  }
  SetOfferedChoice(inexact, offered, end == platform::IDOK ? ChosenNumber() : 0);
  // OK without a candidate (an empty list, a dialog that did not appear)
  // cannot name an entry: it ends as Cancel does.
  if (end != platform::IDOK || selectedCandidate == nullptr) {
    // The quit first: a send that fails there is no news after this.
    QuitAndClose(channel);
    if (matchList == nullptr)
      SetOutcome(OutcomeWord::Failed, "the server's list of matches could not be kept: out of memory");
    else if (matchList->count == 0)
      SetOutcome(OutcomeWord::NoEntry, "the server offered a list of matches, but none that can be read");
    else if (end == -1)
      SetOutcome(OutcomeWord::Failed, "the Choose entry dialog could not be shown");
    else
      SetOutcome(OutcomeWord::Cancelled, "no entry was chosen");
    return 0;
  }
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

// An entry read at level 6 is UTF-8, and the record says so, so that the
// host and a submission keep it UTF-8. One whose texts are not (a server
// that says level 6 and sends Latin-1) is taken for what its bytes are.
void MarkUtf8Entry() {
  const char* charset = RecordCharset();
  DiscRecord.utf8 = std::strcmp(charset, "UTF-8") == 0 || std::strcmp(charset, "US-ASCII") == 0;
  if (!DiscRecord.utf8) WriteLog("The entry read at protocol level 6 is not UTF-8: %s", charset);
}

int RunQuery(LineChannel& channel) {
  entryMatched = 0;
  WriteLog("Query remote");

  const bool http = (DriverSettings.Options & OPT_USE_HTTP) != 0;
  char hello[kHelloSize];
  BuildHello(hello);
  char query[kQuerySize];
  BuildQuery(query);

  if (!OpenSocket(channel)) return 0;
  TrayUpdate("Vantrel CD Player - Connecting...");
  StartDeadline(channel);
  const HttpTarget target = ChooseHttpTarget();
  // Over HTTP every request names the level; over CDDBP the server is asked
  // for it and may keep level 1.
  int level = DriverSettings.ProtocolLevel;
  if (http) {
    if (!SendHttpQuery(channel, target, query, hello, level)) return 0;
  } else {
    if (!OpenCddbpDialogue(channel, hello, level) || SendString(channel, query) == -1) return 0;
  }

  // The query answer.
  char line[kLineSize];
  char category[kReadCategorySize] = {};
  char readId[kReadDiscIdSize] = {};
  if (GetString(channel, line, kStatusLineSize, 0) == 0) return 0;
  if (HasCode(line, "200") && TakeExactCategory(line, category)) {
    CopyToSlot(readId, DiscToc.discId);
  } else if (HasCode(line, "211")) {
    if (ChooseCandidate(channel, line, category, readId, "No exact match! Building list!", true) == 0) return 0;
  } else if (HasCode(line, "210") && level == kProtocolLevelUtf8) {
    // At level 6 a disc found in several categories is answered with 210
    // and a list of its exact matches, in the form of 211's list; at level 1
    // 210 is no answer to a query.
    if (ChooseCandidate(channel, line, category, readId, "Several exact matches! Building list!", false) == 0) return 0;
  } else if (HasCode(line, "202")) {
    WriteLog("No match on remote server!");
    const std::string answer = line;
    QuitAndClose(channel);
    SetOutcome(OutcomeWord::NoEntry, "");
    SetServerAnswer(answer);
    return 0;
  } else {
    WriteLog("Server reported some unsupported error!");
    QuitAndClose(channel);
    // Over HTTP this is also where a hello the server refuses ends.
    TellServerAnswer("Server error!", line);
    return 0;
  }

  // The read, under the disc ID being read.
  {
    ReadDiscIdScope readScope(readId);
    TrayUpdate("Vantrel CD Player - Reading...");
    if (http) {
      if (!SendHttpRead(channel, target, category, readId, hello, level)) return 0;
    } else if (SendString(channel, ReadCommand(category, readId).c_str()) == -1) {
      return 0;
    }
    for (bool first = true;; first = false) {
      if (GetString(channel, line, kEntryLineSize, 0) == 0) return 0;
      StripLineEnd(line);
      if (line[0] == '.') break;
      // An error answer to the read ("401 ... No such CD entry") is all the
      // server will send: waiting for the rest would end in a time-out that
      // hides what the server said.
      if (first && (line[0] == '4' || line[0] == '5') && IsCode(line)) {
        WriteLog("Read refused: %s", line);
        const std::string answer = line;
        if (!http) SendString(channel, "quit");
        channel.socket.Close();
        SetOutcome(IsRefusal(answer.c_str()) ? OutcomeWord::Refused : OutcomeWord::ServerError,
                   "the server did not send the entry: " + QuoteServerText(answer));
        SetServerAnswer(answer);
        return 0;
      }
      ParseEntryLine(line, category);
    }
  }

  if (!http) SendString(channel, "quit");
  channel.socket.Close();
  // An answer that holds no entry for the disc read (another disc's entry,
  // an error text) filled nothing but the disc IDs it listed: a miss, which
  // leaves no list behind, as a local file that misses does.
  if (entryMatched == 0) {
    WriteLog("The entry read doesn't list disc ID %s", readId);
    SetOutcome(OutcomeWord::ServerError, std::string("the entry the server sent as ") + category + " " + readId +
                                             " does not list that disc ID");
    DiscRecord.discIds.reset();
    return 0;
  }
  // Read under another disc ID: the record lists the disc in the drive too.
  if (!DiscRecord.discIds || DiscRecord.discIds->find(DiscToc.discId) == std::string::npos) {
    AppendText(DiscRecord.discIds, ",");
    AppendText(DiscRecord.discIds, DiscToc.discId);
  }
  if (level == kProtocolLevelUtf8) MarkUtf8Entry();
  std::string reason;
  if (LastOutcome.chosen > 0)
    reason = std::string(LastOutcome.inexact ? "an inexact match" : "one of several exact matches") + ": entry " +
             std::to_string(LastOutcome.chosen) + " of " + std::to_string(LastOutcome.offeredCount) + " taken (" +
             category + " " + readId + ")";
  SetOutcome(OutcomeWord::FoundRemote, reason);
  return 1;
}

}  // namespace

int QueryRemoteServer() {
  LineChannel channel(kCddbLineEnd);
  int result = RunQuery(channel);
  LogIfGivenUp(channel, "Remote lookup");
  return result;
}

}  // namespace vcddb
