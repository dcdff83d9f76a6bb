#include "ui/small_services.h"

#include <string>

#include "core/disc_record.h"
#include "platform/files.h"

namespace vcddb {

void MakeTempFileName(char (&name)[kTempNameSize]) {
  // Not the C library's tmpnam: its names are guessable and made apart from the
  // file, in a directory every user shares. mkstemp in our own directory makes
  // both at once.
  std::string directory = platform::StateDirectory();
  std::string path;
  if (platform::MakeDirectories(directory) && platform::CreateUniqueFile(directory, "vantrel-", path) &&
      path.size() < kTempNameSize) {
    CopyToSlot(name, path);
    return;
  }
  if (!path.empty()) platform::RemoveFile(path);  // made, but too long to hand over
  CopyToSlot(name, directory + platform::kPathSeparator + kFallbackTempName);
}

void CenterWindow(platform::WindowHandle window) {
  platform::Rect rect{};
  if (!platform::WindowRect(window, rect)) return;
  int w = rect.right - rect.left;
  int h = rect.bottom - rect.top;
  platform::MoveWindowTo(window, platform::ScreenWidth() / 2 - w / 2, platform::ScreenHeight() / 2 - h / 2);
}

}  // namespace vcddb
