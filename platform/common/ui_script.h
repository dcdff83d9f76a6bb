// The lines of a UI script (--ui-script), as the Linux backend and the
// Windows automation both take them.
#pragma once
#include <string>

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

}  // namespace platform
