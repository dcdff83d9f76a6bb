/*
 * Shows one notification-area icon: add, update and remove all go through Notify, which builds a
 * fresh record with the same window and icon id, so they address the same icon.
 */
#include "ui/tray.h"

#include <cstring>

#include "core/module_state.h"
#include "settings/settings.h"

namespace vcddb {

platform::IconHandle statusIcon = 0;

namespace {

void Notify(std::uint32_t message, platform::IconHandle icon, const char* tip) {
  if ((DriverSettings.Options & OPT_NO_TRAY) != 0) return;
  platform::NotifyIconData data{};
  data.cbSize = sizeof data;
  data.hWnd = hostWindow;
  data.uID = kTrayIconId;
  data.uFlags = platform::NIF_ICON | platform::NIF_TIP;
  data.uCallbackMessage = 0;
  data.hIcon = icon;
  if (tip != nullptr) std::strncpy(data.szTip, tip, kTrayTipLength);
  // strncpy writes no terminator when the tip has 63 or more characters.
  data.szTip[kTrayTipLength] = '\0';
  platform::NotifyIcon(message, data);
}

}  // namespace

void TrayAdd(const char* tip) { Notify(platform::NIM_ADD, statusIcon, tip); }
void TrayUpdate(const char* tip) { Notify(platform::NIM_MODIFY, statusIcon, tip); }
void TrayRemove() { Notify(platform::NIM_DELETE, 0, ""); }

}  // namespace vcddb
