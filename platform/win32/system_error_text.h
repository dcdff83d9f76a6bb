// The system's own words for an error code, as files and sockets both tell
// them: on Windows their codes come from one table (Windows Sockets' too).
#pragma once
#include <windows.h>

#include <string>

namespace platform::win32 {

inline std::string SystemErrorText(int error) {
  char text[256] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
  std::string out(text, length);
  // The system's texts end in a full stop and CR LF; a log line or a reason
  // has its own end.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out.empty() ? "error " + std::to_string(error) : out;
}

}  // namespace platform::win32
