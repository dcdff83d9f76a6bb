// What both ways of submitting share: the boxes they show and the network
// layer they start.
#pragma once
#include <string>

#include "core/disc_record.h"
#include "core/identity.h"
#include "core/outcome.h"
#include "net/line_channel.h"
#include "platform/net.h"
#include "platform/ui.h"

namespace vcddb {

inline void Box(platform::WindowHandle owner, const char* text) {
  platform::ShowMessageBox(owner, text, kCaption, platform::MB_OK);
}

// A submission that ends here: the outcome record says so, the box's text
// its reason, then the box.
inline void Tell(platform::WindowHandle owner, OutcomeWord word, const char* text) {
  SetOutcome(word, text);
  Box(owner, text);
}

// An answer that ended the submission: the box, and the outcome, whose
// reason adds what the server answered unless the box quotes it already.
inline void TellAnswer(platform::WindowHandle owner, OutcomeWord word, const std::string& box, const std::string& line,
                       bool quoted = false) {
  SetOutcome(word, quoted ? box : box + ". The server answered: " + QuoteServerText(line));
  SetServerAnswer(line);
  Box(owner, box.c_str());
}

// The entry has gone out, and no answer came to say it was taken: the
// channel has told why the answer did not come.
inline void TellUnconfirmed(const char* service) {
  SetOutcome(OutcomeWord::Unconfirmed, "the entry was sent, and " + LastOutcome.reason +
                                           "; the entry may have reached " + service + ", which may answer by mail");
}

// The network layer, shut down whichever way the submission ends.
struct NetSession {
  NetSession() = default;
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;
  ~NetSession() { platform::NetCleanup(); }
};

// The record's category in lower case, as the repository files it. It is
// one of the table's names by then, so it needs no further care.
inline std::string LowerCaseCategory() {
  std::string category = DiscRecord.category;
  for (char& c : category)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return category;
}

}  // namespace vcddb
