// What both ways of submitting share: the boxes they show and the network
// layer they start.
#pragma once
#include <string>

#include "core/disc_record.h"
#include "core/identity.h"
#include "platform/net.h"
#include "platform/ui.h"

namespace vcddb {

inline void Box(platform::WindowHandle owner, const char* text) {
  platform::ShowMessageBox(owner, text, kCaption, platform::MB_OK);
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
