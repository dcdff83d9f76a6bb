#include "core/outcome.h"

#include <utility>

#include "platform/common/no_destructor.h"

namespace vcddb {

namespace {
// Constant-initialized, so that the record is there before any load hook
// runs. clang before 15 cannot evaluate libstdc++'s string constructor in a
// constant expression: there (the fuzz build) the record is made at the
// start instead, which the fuzz targets, whose core is linked in, allow.
#if defined(__clang__) && __clang_major__ < 15
platform::NoDestructor<CallOutcome> outcome;
#else
constinit platform::NoDestructor<CallOutcome> outcome;
#endif
CallOutcome& Record() { return outcome.get(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

constinit const CallOutcome& LastOutcome = outcome.get();

const char* WordText(OutcomeWord word) {
  switch (word) {
    case OutcomeWord::None: return "";
    case OutcomeWord::FoundLocal: return "found-local";
    case OutcomeWord::FoundRemote: return "found-remote";
    case OutcomeWord::NoEntry: return "no-entry";
    case OutcomeWord::TimedOut: return "timed-out";
    case OutcomeWord::Refused: return "refused";
    case OutcomeWord::ServerError: return "server-error";
    case OutcomeWord::Cancelled: return "cancelled";
    case OutcomeWord::Saved: return "saved";
    case OutcomeWord::NotSaved: return "not-saved";
    case OutcomeWord::Submitted: return "submitted";
    case OutcomeWord::Unconfirmed: return "unconfirmed";
    case OutcomeWord::Failed: return "failed";
  }
  return "";
}

void ResetOutcome() {
  // Moved out and destroyed, not assigned over: an assigned string keeps its
  // block, and the record is never destroyed, so the unload would leave it.
  CallOutcome old = std::move(Record());
  Record() = CallOutcome{};
}

void SetOutcome(OutcomeWord word, std::string_view reason, std::vector<FileChange> files) {
  CallOutcome& o = Record();
  o.word = word;
  o.reason.assign(reason.substr(0, kMaxReasonLength));
  o.files = std::move(files);
  o.serverCode.clear();
  o.serverText.clear();
}

void SetServerAnswer(std::string_view line) {
  CallOutcome& o = Record();
  o.serverCode.clear();
  // An HTTP status line has its code after the version.
  if (line.starts_with("HTTP/") && line.find(' ') != std::string_view::npos) line.remove_prefix(line.find(' ') + 1);
  if (line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2])) {
    o.serverCode.assign(line.substr(0, 3));
    line.remove_prefix(line.size() > 3 && line[3] == ' ' ? 4 : 3);
  }
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  o.serverText.assign(line.substr(0, kMaxReasonLength));
}

void AddOfferedEntry(std::string_view category, std::string_view discId, std::string_view title) {
  Record().offered.push_back({std::string(category), std::string(discId), std::string(title)});
}

void SetOfferedChoice(bool inexact, int count, int chosen) {
  CallOutcome& o = Record();
  o.inexact = inexact;
  o.offeredCount = count;
  o.chosen = chosen;
}

void MergeStoreOutcome(const CallOutcome& lookup) {
  CallOutcome store = std::move(Record());
  CallOutcome& o = Record();
  o = lookup;
  o.stored = store.word;
  o.files = std::move(store.files);
  std::string said = store.word == OutcomeWord::Saved ? "stored in the local database" : "not stored: " + store.reason;
  if (store.word == OutcomeWord::Saved && !o.files.empty()) said = "stored in " + o.files.front().path;
  o.reason = o.reason.empty() ? said : o.reason + "; " + said;
}

CallOutcome CopyOutcome() { return Record(); }

}  // namespace vcddb
