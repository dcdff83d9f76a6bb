// The lines of a UI script (--ui-script), as the Linux backend and the
// Windows automation both take them.
#pragma once
#include <cstdlib>
#include <string>

#include "platform/ui.h"

namespace platform {

// The action a script line holds, without its blanks and line end; empty for
// a blank line or a "#" comment.
inline std::string UiScriptAction(const char* line) {
  std::string action = line;
  while (!action.empty() && (action.back() == '\r' || action.back() == ' ')) action.pop_back();
  const std::size_t start = action.find_first_not_of(' ');
  if (start == std::string::npos || action[start] == '#') return {};
  return action.substr(start);
}

// The answer an action gives a message box (Yes/No when yesNo, else OK);
// 0 when the action does not answer such a box.
inline int UiScriptBoxAnswer(const std::string& action, bool yesNo) {
  int answer = 0;
  if (action == "ok") answer = IDOK;
  else if (action == "yes") answer = IDYES;
  else if (action == "no") answer = IDNO;
  else if (action == "cancel") answer = IDCANCEL;
  else if (action == "close") answer = yesNo ? IDNO : IDOK;
  else if (action.rfind("press ", 0) == 0) answer = std::atoi(action.c_str() + 6);
  const bool fits = yesNo ? (answer == IDYES || answer == IDNO) : answer == IDOK;
  return fits ? answer : 0;
}

}  // namespace platform
