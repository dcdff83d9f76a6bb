// Temporary file names and dialog centring.
#pragma once
#include <cstddef>

#include "platform/ui.h"

namespace vcddb {

inline constexpr std::size_t kTempNameSize = 256;
inline constexpr const char* kFallbackTempName = "VANTREL.TMP";

// Puts into name the path of a new, empty, owner-only file with a unique name
// in the driver's private state directory; when none can be made, the path of
// VANTREL.TMP there instead, which is neither tested nor created. The caller
// deletes the file when done.
void MakeTempFileName(char (&name)[kTempNameSize]);

// Moves the window to the middle of the screen, keeping its size.
void CenterWindow(platform::WindowHandle window);

}  // namespace vcddb
